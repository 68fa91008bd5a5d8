// Sites: reads of one site, the two filters, the name walk and its pages,
// the search by name and the secondary sites of a main port.
#include "chart_sdk/port_services/tests/bp_fixture.h"

#include <cstring>
#include <functional>
#include <string>

namespace {

using namespace bptest;

// Common ground for the site tests: openSites fills the fixture's table t, filters sets which
// sites count and where the name walk begins, and page and walk look at the result. The walk
// position stays in t.WalkNameInd between calls, so consecutive pages in a test depend on one
// another and cannot be reordered.
class PortSites : public PortMedium {
protected:
    // A failed assertion ends this helper but not the calling test, which then goes on with a
    // table that was not opened.
    void openSites(const pd::Medium& m)
    {
        ASSERT_EQ(open(m), BP_OK);
    }
    void filters(SITE_QUALIFIER q, SITE_TYPE type)
    {
        reads([&] { ASSERT_EQ(bp_SetSiteFilters(&t, q, type, nullptr), BP_OK); });
    }
    // Mode 0 starts at the first match and 2 goes on forward; 1 starts at the last match and 3
    // goes on backward. The buffer has one entry more than max because entry 0 holds the count.
    std::vector<SINT> page(SINT mode, SINT max, ERRORCODE expected = BP_OK)
    {
        std::vector<SINT> list(static_cast<size_t>(max) + 1);
        reads([&] { EXPECT_EQ(bp_GetSiteCodesByNameIdx(&t, mode, list.data(), max), expected); });
        return codes(list.data());
    }
    // Positions count from 0 in name order, unlike site codes, which count from 1. The result {1,
    // 3, 3, 1} therefore means matches from position 1 to 3, with the backward walk due to start
    // at 3 and the forward walk at 1.
    std::vector<SINT> walk() const
    {
        const WALKINFOTABLE& w = t.WalkNameInd;
        return {w.FirstIdx, w.LastIdx, w.PrevIdx, w.NextIdx};
    }
};

TEST_F(PortSites, SiteReadsDeliverKindNamePositionAndItems)
{
    pd::Medium m;
    // The icon offset 15, -20 is added to the position: 1000 + 15 = 1015 and 2000 - 20 = 1980.
    m.sites = {{"Harbour", 1000, 2000, PORT, 0, {1, 2, 3}, 15, -20, 6},
               {"Tide Gauge", 3000, 4000, TIDE_STATION}};
    openSites(m);
    filters(GENERIC_SITE, ALL_SITES);
    // Starts as a kind neither site has, so the expected TIDE_STATION must come from the read.
    SITE_QUALIFIER q = VOID_QUALIFIER;
    POINT icon = {};
    SINT items = 0;
    UINT16 flags = 0;
    FLOAT range = 0;
    reads([&] {
        EXPECT_EQ(bp_GetSiteQualifier(&t, 2, &q), BP_OK);
        EXPECT_EQ(q, TIDE_STATION);
        EXPECT_EQ(bp_GetPortIconCoord(&t, 1, &icon), BP_OK);
        EXPECT_EQ(bp_GetPortNumItems(&t, 1, &items), BP_OK);
        EXPECT_EQ(bp_GetPortFlag(&t, 2, &flags), BP_OK);
        EXPECT_EQ(bp_GetMaxIconsRange(&t, &range), BP_OK);
    });
    EXPECT_EQ(icon.x, 1015);
    EXPECT_EQ(icon.y, 1980);
    EXPECT_EQ(items, 3);
    // The mask keeps bits 5 to 11; of these, bits 5 and 9 must be set and the rest clear.
    EXPECT_EQ(flags & 0xFE0, 0x220);
    EXPECT_DOUBLE_EQ(range, 4.0);

    // With the filter on tide stations the port's reads still deliver,
    // and say the kind is another.
    filters(TIDE_STATION, ALL_SITES);
    POINT at = {};
    char name[5];
    reads([&] {
        EXPECT_EQ(bp_GetPortCoord(&t, 1, &at), BP_OTHER_KIND);
        EXPECT_EQ(bp_GetPortName(&t, 1, name, sizeof name), BP_OTHER_KIND);
        // Both calls write the same variable, so the 4.0 checked after the block is the second
        // one's, which with TRUE also takes in sites the filter drops. The first is repeated alone
        // below to see its own value.
        EXPECT_EQ(bp_GetMaxIconsRange(&t, &range), BP_OK);
        EXPECT_EQ(bp_GetMaxSiteRange(&t, &range, TRUE), BP_OK);
    });
    EXPECT_EQ(at.x, 1000);
    EXPECT_STREQ(name, "Harb") << "cut to the buffer, terminated";
    EXPECT_DOUBLE_EQ(range, 4.0) << "over every site";
    reads([&] { EXPECT_EQ(bp_GetMaxIconsRange(&t, &range), BP_OK); });
    EXPECT_DOUBLE_EQ(range, 0.0) << "the tide station has no range";
}

TEST_F(PortSites, CodesOutsideTheSitesAreRefusedByEverySiteRead)
{
    openSites(sitesNamed({"Alpha", "Bravo", "Charlie"}));
    filters(GENERIC_SITE, ALL_SITES);
    SITE_QUALIFIER q;
    UINT16 flags;
    char name[8];
    POINT pt;
    SINT n;
    BOOL accepted;
    // Written straight into the table for bp_SelectSiteByType; the walk ends stay as the filter
    // call for all sites left them.
    t.SiteType = PRIMARY_SITES;
    // Brings reads with different output types to one shape, code in and error out, so the loop
    // can put the same wrong codes to them all. The outputs themselves are not looked at.
    const std::vector<std::pair<const char*, std::function<ERRORCODE(SINT)>>> siteReads = {
        {"flag", [&](SINT c) { return bp_GetPortFlag(&t, c, &flags); }},
        {"qualifier", [&](SINT c) { return bp_GetSiteQualifier(&t, c, &q); }},
        {"name", [&](SINT c) { return bp_GetPortName(&t, c, name, sizeof name); }},
        {"coord", [&](SINT c) { return bp_GetPortCoord(&t, c, &pt); }},
        {"icon", [&](SINT c) { return bp_GetPortIconCoord(&t, c, &pt); }},
        {"items", [&](SINT c) { return bp_GetPortNumItems(&t, c, &n); }},
        {"main port", [&](SINT c) { return bp_GetMainPort(&t, c, &n); }},
        {"by type", [&](SINT c) { return bp_SelectSiteByType(&t, c, &accepted); }},
    };
    for (const auto& [what, read] : siteReads) {
        // With three sites, 4 is the first code past the end, 0 and -1 lie below the first, and
        // 100000 is far beyond the table.
        for (SINT code : {0, 4, -1, 100000}) {
            SCOPED_TRACE(std::string(what) + " " + std::to_string(code));
            ERRORCODE e = 0;
            reads([&] { e = read(code); });
            EXPECT_EQ(e, BP_OUT_OF_TABLE);
        }
        // The highest valid code shows that the refusals above come from the range check.
        // bp_GetMainPort may answer BP_PRIMARY_SITE here, since Charlie belongs to no other port.
        ERRORCODE e = 0;
        reads([&] { e = read(3); });
        EXPECT_TRUE(BP_bOk(e) || e == BP_PRIMARY_SITE) << what;
    }
}

TEST_F(PortSites, InvalidKindCodeEndsReadsAndWalks)
{
    pd::Medium m = sitesNamed({"Alpha", "Bravo"});
    m.sites[1].kindCode = 3;
    openSites(m);
    // Starts as a real kind, so finding VOID_QUALIFIER afterwards proves that the failed read
    // overwrites its output instead of leaving an old value.
    SITE_QUALIFIER q = PORT;
    reads([&] {
        EXPECT_EQ(bp_GetSiteQualifier(&t, 2, &q), BP_BAD_KIND);
        // The filters ask for any kind, yet the bad code is reported and not skipped as a site
        // that fails to match.
        EXPECT_EQ(bp_SetSiteFilters(&t, GENERIC_SITE, ALL_SITES, nullptr), BP_BAD_KIND);
    });
    EXPECT_EQ(q, VOID_QUALIFIER);
}

TEST_F(PortSites, FiltersSetTheWalkEnds)
{
    openSites(sitesNamed({"Alpha", "Bravo", "Charlie"}));
    filters(GENERIC_SITE, ALL_SITES);
    // After a filter call the previous position equals the last and the next equals the first, so
    // a walk in either direction can begin without a restart.
    EXPECT_EQ(walk(), (std::vector<SINT>{0, 2, 2, 0}));

    filters(TIDE_STATION, ALL_SITES);
    // One match at position 0 would give the same four zeros, so the walk ends alone cannot say
    // that nothing matched; the error from a page does.
    EXPECT_EQ(walk(), (std::vector<SINT>{0, 0, 0, 0}));
    EXPECT_TRUE(page(2, 4, BP_NAME_NOT_FOUND).empty());
    EXPECT_TRUE(page(0, 4, BP_NAME_NOT_FOUND).empty());
}

TEST_F(PortSites, MainAndSecondaryFilters)
{
    // Names sort Alpha, Bravo, Charlie, Delta; Bravo and Delta belong to
    // Alpha (site 1).
    pd::Medium m = sitesNamed({"Alpha", "Bravo", "Charlie", "Delta"});
    // mainPort holds a site code while the index counts from 0: sites[1] is Bravo with code 2, and
    // the 1 stored in it names Alpha, sites[0].
    m.sites[1].mainPort = 1;
    m.sites[3].mainPort = 1;
    m.sites[3].qualifier = POINT_OF_INTEREST;
    openSites(m);
    struct Case {
        SITE_QUALIFIER q;
        SITE_TYPE type;
        std::vector<SINT> codes;
        std::vector<SINT> walk;
    };
    // The secondary sites 2 and 4 stand at name positions 1 and 3. Asking for ports as well drops
    // Delta, a point of interest, and leaves Bravo alone with all four positions at 1.
    for (const Case& c : {Case{GENERIC_SITE, PRIMARY_SITES, {1, 3}, {0, 2, 2, 0}},
                          Case{GENERIC_SITE, SECONDARY_SITES, {2, 4}, {1, 3, 3, 1}},
                          Case{PORT, SECONDARY_SITES, {2}, {1, 1, 1, 1}},
                          Case{GENERIC_SITE, ALL_SITES, {1, 2, 3, 4}, {0, 3, 3, 0}}}) {
        SCOPED_TRACE(std::to_string(c.q) + "/" + std::to_string(c.type));
        filters(c.q, c.type);
        EXPECT_EQ(walk(), c.walk);
        EXPECT_EQ(page(0, 8), c.codes);
        SINT n = 0;
        reads([&] { EXPECT_EQ(bp_GetPortsNumber(&t, &n), BP_OK); });
        EXPECT_EQ(n, static_cast<SINT>(c.codes.size()));
    }

    SINT main = 0;
    reads([&] {
        EXPECT_EQ(bp_GetMainPort(&t, 1, &main), BP_PRIMARY_SITE);
        EXPECT_EQ(bp_GetMainPort(&t, 4, &main), BP_OK);
    });
    EXPECT_EQ(main, 1);

    // The secondary sites of Alpha, one page of one at a time.
    filters(GENERIC_SITE, ALL_SITES);
    SINT list[4] = {};
    BP_NAME_RANGE range = {};
    // TRUE starts the search and FALSE goes on from the place kept in range, so the same range
    // must be passed on. BP_LIST_FULL does not promise more: the page with Delta, the last match,
    // returns it too, and the call after that finds nothing.
    reads([&] { EXPECT_EQ(bp_GetSecondaryPortCodesByMainPortCode(&t, 1, &range, TRUE, list, 1), BP_LIST_FULL); });
    EXPECT_EQ(codes(list), (std::vector<SINT>{2}));
    reads([&] { EXPECT_EQ(bp_GetSecondaryPortCodesByMainPortCode(&t, 1, &range, FALSE, list, 1), BP_LIST_FULL); });
    EXPECT_EQ(codes(list), (std::vector<SINT>{4}));
    reads([&] { EXPECT_EQ(bp_GetSecondaryPortCodesByMainPortCode(&t, 1, &range, FALSE, list, 1), BP_NOT_FOUND); });
    reads([&] { EXPECT_EQ(bp_GetSecondaryPortCodesByMainPortCode(&t, 3, &range, TRUE, list, 3), BP_NOT_FOUND); });
    // The -7 marks the first entry behind the count, where a code would land if a maximum of 0
    // were ignored.
    SINT none[2] = {0, -7};
    reads([&] { EXPECT_EQ(bp_GetSecondaryPortCodesByMainPortCode(&t, 1, &range, TRUE, none, 0), BP_LIST_FULL); });
    EXPECT_EQ(none[1], -7) << "no room, nothing written";
}

TEST_F(PortSites, PagesWalkForwardAndBackwardAndWrap)
{
    // Site numbers differ from name order: codes 5, 4, 3, 2, 1 at name
    // positions 0 to 4.
    openSites(sitesNamed({"Echo", "Delta", "Charlie", "Bravo", "Alpha"}));
    filters(GENERIC_SITE, ALL_SITES);
    EXPECT_EQ(page(0, 2), (std::vector<SINT>{5, 4}));
    EXPECT_EQ(t.WalkNameInd.NextIdx, 2);
    EXPECT_EQ(page(2, 2), (std::vector<SINT>{3, 2}));
    // A short page at the end is still BP_OK and is not filled up from the start; the wrap takes
    // effect with the next call.
    EXPECT_EQ(page(2, 2), (std::vector<SINT>{1}));
    EXPECT_EQ(t.WalkNameInd.NextIdx, t.WalkNameInd.FirstIdx) << "wrapped";
    EXPECT_EQ(page(2, 2), (std::vector<SINT>{5, 4}));

    // Backward from a restart: the last two, in name order.
    EXPECT_EQ(page(1, 2), (std::vector<SINT>{2, 1}));
    EXPECT_EQ(t.WalkNameInd.PrevIdx, 2);
    EXPECT_EQ(page(3, 2), (std::vector<SINT>{4, 3}));
    EXPECT_EQ(page(3, 2), (std::vector<SINT>{5}));
    EXPECT_EQ(t.WalkNameInd.PrevIdx, t.WalkNameInd.LastIdx) << "wrapped";

    // Other modes list nothing.
    EXPECT_TRUE(page(7, 2).empty());
}

TEST_F(PortSites, PagesSkipSitesTheFiltersDrop)
{
    pd::Medium m = sitesNamed({"Alpha", "Bravo", "Charlie", "Delta", "Echo"});
    m.sites[1].qualifier = TIDE_STATION;
    m.sites[3].qualifier = TIDE_STATION;
    openSites(m);
    filters(TIDE_STATION, ALL_SITES);
    EXPECT_EQ(walk(), (std::vector<SINT>{1, 3, 3, 1}));
    EXPECT_EQ(page(0, 1), (std::vector<SINT>{2}));
    EXPECT_EQ(page(2, 1), (std::vector<SINT>{4}));
    // The wrap goes to the first match, position 1, and not to position 0, which the filter drops.
    EXPECT_EQ(t.WalkNameInd.NextIdx, 1);
    EXPECT_EQ(page(1, 5), (std::vector<SINT>{2, 4}));
}

TEST_F(PortSites, NameSearchFindsPrefixesIgnoringCase)
{
    openSites(sitesNamed({"ABCDE", "Abbey", "Bay", "Cove", "abcx", "Zed"}));
    filters(GENERIC_SITE, ALL_SITES);
    struct Case {
        const char* name;
        BOOL single;
        SINT max;
        ERRORCODE expected;
        std::vector<SINT> codes;
    };
    // Kept in a named string because the case below stores a bare pointer into it, which must stay
    // valid through the loop.
    const std::string longName(51, 'A');
    // Ignoring case, the name order is Abbey, ABCDE, abcx, Bay, Cove, Zed, that is codes 2, 1, 5,
    // 3, 4, 6. So "ab" gives 2, 1, 5, and a single search for "abc" stops at 1 although 5 matches
    // as well.
    for (const Case& c : {Case{"abc", FALSE, 8, BP_OK, {1, 5}}, Case{"ABCD", FALSE, 8, BP_OK, {1}},
                          Case{"ab", FALSE, 8, BP_OK, {2, 1, 5}}, Case{"AB", FALSE, 8, BP_OK, {2, 1, 5}}, Case{"abc", TRUE, 8, BP_OK, {1}},
                          Case{"abd", FALSE, 8, BP_NAME_NOT_FOUND, {}}, Case{"zz", FALSE, 8, BP_NAME_NOT_FOUND, {}},
                          Case{"", FALSE, 3, BP_LIST_FULL, {2, 1, 5}}, Case{"b", FALSE, 8, BP_OK, {3}},
                          Case{longName.c_str(), FALSE, 8, BP_NAME_NOT_FOUND, {}}}) {
        SCOPED_TRACE(c.name);
        SINT list[9] = {};
        BP_NAME_RANGE range = {};
        reads([&] { EXPECT_EQ(bp_GetPortCodesByName(&t, c.name, c.single, &range, TRUE, list, c.max), c.expected); });
        EXPECT_EQ(codes(list), c.codes);
    }

    // A full list goes on from where it stopped.
    SINT list[3] = {};
    BP_NAME_RANGE range = {};
    reads([&] { EXPECT_EQ(bp_GetPortCodesByName(&t, "ab", FALSE, &range, TRUE, list, 2), BP_LIST_FULL); });
    EXPECT_EQ(codes(list), (std::vector<SINT>{2, 1}));
    reads([&] { EXPECT_EQ(bp_GetPortCodesByName(&t, "ab", FALSE, &range, FALSE, list, 2), BP_OK); });
    EXPECT_EQ(codes(list), (std::vector<SINT>{5}));
}

TEST_F(PortSites, SingleSearchWhoseMatchIsFilteredListsNothing)
{
    pd::Medium m = sitesNamed({"Abbey", "Abbot"});
    m.sites[0].qualifier = TIDE_STATION;
    m.sites[1].qualifier = TIDE_STATION;
    m.sites.push_back({"Abbott Port", 9000, 5000000});
    openSites(m);
    filters(PORT, ALL_SITES);
    SINT list[5] = {};
    BP_NAME_RANGE range = {};
    // A single search settles on the first name with the prefix, Abbey, before the filter is
    // considered. It reports the other kind and does not move on to Abbott Port, which the full
    // search finds as code 3.
    reads([&] { EXPECT_EQ(bp_GetPortCodesByName(&t, "abb", TRUE, &range, TRUE, list, 4), BP_OTHER_KIND); });
    EXPECT_EQ(list[0], 0);
    reads([&] { EXPECT_EQ(bp_GetPortCodesByName(&t, "abb", FALSE, &range, TRUE, list, 4), BP_OK); });
    EXPECT_EQ(codes(list), (std::vector<SINT>{3}));
}

TEST_F(PortSites, NameSearchAlongTheWalk)
{
    openSites(sitesNamed({"Abbey", "Abbot", "Bay", "Cove"}));
    filters(GENERIC_SITE, ALL_SITES);
    SINT list[5] = {};
    // The search moves this copy, so the table's own walk keeps its position.
    WALKINFOTABLE w = t.WalkNameInd;
    reads([&] { EXPECT_EQ(bp_GetSiteCodesByName(&t, "ab", FALSE, &w, 0, list, 4), BP_OK); });
    EXPECT_EQ(codes(list), (std::vector<SINT>{1, 2}));
    EXPECT_EQ(w.NextIdx, 2) << "the next page starts after the matches";
    EXPECT_EQ(w.PrevIdx, 3) << "the previous page wraps from the first match";

    reads([&] { EXPECT_EQ(bp_GetSiteCodesByName(&t, "", FALSE, &w, 2, list, 4), BP_OK); });
    EXPECT_EQ(codes(list), (std::vector<SINT>{3, 4}));
    EXPECT_EQ(w.NextIdx, 0) << "wrapped to the first";

    // Mode 1 restarts from the end, whatever position the copy holds: two entries back from
    // position 3 are 2 and 3, which leaves 1 as the previous position.
    reads([&] { EXPECT_EQ(bp_GetSiteCodesByName(&t, "", FALSE, &w, 1, list, 2), BP_OK); });
    EXPECT_EQ(codes(list), (std::vector<SINT>{3, 4}));
    EXPECT_EQ(w.PrevIdx, 1);
}

} // namespace
