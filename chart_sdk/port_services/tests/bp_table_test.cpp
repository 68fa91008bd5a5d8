// The port-services table: forms of the medium, the section directory,
// language and graphic mode, and the presence check.
#include "chart_sdk/engine/ch2bpdir.h"
#include "chart_sdk/port_services/tests/bp_fixture.h"

#include <cstring>
#include <functional>
#include <string>

namespace {

using namespace bptest;

// Base medium for most tests here. The language codes 1 and 3 leave a gap, so a code cannot be
// mistaken for a position in the list, and both languages give their texts in the same order.
pd::Medium twoSites()
{
    pd::Medium m = sitesNamed({"Alpha", "Bravo"});
    m.languages = {{1, "English", {"Fuel", "Water"}}, {3, "Francais", {"Carburant", "Eau"}}};
    m.graphicModes = {1, 2};
    return m;
}

TEST_F(PortMedium, EveryFormFindsItsDirectoryAndSections)
{
    struct Case {
        pd::Form form;
        const char* what;
    };
    for (const Case& c : {Case{pd::Form::Separate, "separate file"},
                          Case{pd::Form::SeparateWithHeader, "separate file behind a length and magic"},
                          Case{pd::Form::InsideChart, "inside a chart"}, Case{pd::Form::Own, "own medium"}}) {
        SCOPED_TRACE(c.what);
        ASSERT_EQ(open(twoSites(), c.form), BP_OK);
        // An address of 0 stands for a section that was not entered, so this must hold before the
        // record counts mean anything.
        EXPECT_NE(t.SiteDataTab.BeginOfTabAddr, 0u);
        EXPECT_EQ(t.SiteDataTab.nrecords, 2);
        EXPECT_EQ(t.NameIndTab.nrecords, 2);
        EXPECT_EQ(t.GeoIndTab.recordsize, 12);
        // Opening alone leaves the kind filter on ports; no filter call has been made yet.
        EXPECT_EQ(t.SiteQual, PORT);
        char name[16] = {};
        POINT at = {};
        // The name and position come from different fields of site 2, so together they show that
        // the addresses work for reading data and not just for filling the table.
        reads([&] {
            EXPECT_EQ(bp_SetLanguage(&t, 1), BP_OK);
            EXPECT_EQ(bp_GetPortName(&t, 2, name, sizeof name), BP_OK);
            EXPECT_EQ(bp_GetPortCoord(&t, 2, &at), BP_OK);
        });
        EXPECT_STREQ(name, "Bravo");
        EXPECT_EQ(at.x, 2000);
        EXPECT_EQ(at.y, 5000000);
    }
}

TEST_F(PortMedium, ChartsOwnDirectoryNamesTheTableInside)
{
    // As the chart set-up does: the first address of the chart's
    // port-services directory is the table address of form 2.
    const SINT chart = vc::addImage(pd::write(twoSites(), pd::Form::InsideChart));
    BLUEPAGESCONTEXT2 bp = {};
    // Starts as no address, so the comparison below cannot pass unless the directory call fills
    // it.
    UINT32 address = CH2_NO_ADDRESS;
    reads([&] {
        ASSERT_EQ(ch2_LoadBluePagesDirectory(chart, &bp), CH2_OK);
        ASSERT_EQ(ch2_GetBluePagesAddress(&bp, &address, 1), CH2_OK);
    });
    EXPECT_EQ(address, pd::kInsideChartTable);
    // The order matters: the table is cleared first, then given form 2 and the address, and only
    // then read. bp_ReadBPTableAddr takes just the table and the chart, so the form and address
    // have to be in the table by that time.
    bp_ResetBPTable(&t);
    bp_SetBluePagesStatus(&t, 2, address);
    reads([&] { EXPECT_EQ(bp_ReadBPTableAddr(&t, chart), BP_OK); });
    EXPECT_EQ(t.SiteDataTab.nrecords, 2);
}

TEST_F(PortMedium, ShortOrIncompleteDirectoryIsRefused)
{
    // Seven sections: nothing is entered.
    pd::Medium few = sitesNamed({"Alpha"});
    few.omitTypes = {6, 7};
    EXPECT_EQ(open(few), BP_BAD_DIRECTORY);
    EXPECT_EQ(t.SiteDataTab.BeginOfTabAddr, 0u);
    EXPECT_EQ(t.NameIndTab.BeginOfTabAddr, 0u);
    EXPECT_EQ(t.LangTab.BeginOfTabAddr, 0u);

    // Types 2 to 9 (nine sections with two languages) but no site data:
    // refused, the others entered, and queries needing the sites say so.
    pd::Medium noSites = twoSites();
    noSites.omitTypes = {10};
    EXPECT_EQ(open(noSites), BP_BAD_DIRECTORY);
    EXPECT_EQ(t.SiteDataTab.BeginOfTabAddr, 0u);
    EXPECT_NE(t.NameIndTab.BeginOfTabAddr, 0u);
    EXPECT_NE(t.GeoIndTab.BeginOfTabAddr, 0u);
    EXPECT_NE(t.LangTab.BeginOfTabAddr, 0u);
    SINT list[8] = {};
    char name[8];
    reads([&] {
        // The error depends on the query: the filters and the closest search report that there is
        // no port data, while the name read reports the missing section.
        EXPECT_EQ(bp_SetSiteFilters(&t, GENERIC_SITE, ALL_SITES, nullptr), BP_NO_PORT_DATA);
        EXPECT_EQ(bp_GetPortName(&t, 1, name, sizeof name), BP_NO_SECTION);
        EXPECT_EQ(bp_SmartGetClosestPortCodes(&t, 0, 0, list, 4), BP_NO_PORT_DATA);
    });

    // A missing name index also refuses the directory.
    pd::Medium noNames = twoSites();
    noNames.omitTypes = {9};
    EXPECT_EQ(open(noNames), BP_BAD_DIRECTORY);
    // Every name search refuses, with an empty list: a caller that
    // reads the count after a refusal never sees an earlier search's.
    reads([&] {
        BP_NAME_RANGE range = {};
        WALKINFOTABLE walk = {};
        // A table that was reset but never opened. The language and mode lists need it because the
        // medium without a name index still has both sections and would answer normally.
        BPTABLE none;
        bp_ResetBPTable(&none);
        const std::pair<const char*, std::function<ERRORCODE()>> searches[] = {
            {"by name", [&] { return bp_GetPortCodesByName(&t, "", FALSE, &range, TRUE, list, 2); }},
            {"sites by name", [&] { return bp_GetSiteCodesByName(&t, "", FALSE, &walk, 0, list, 2); }},
            {"secondary ports", [&] { return bp_GetSecondaryPortCodesByMainPortCode(&t, 1, &range, TRUE, list, 2); }},
            {"name pages", [&] { return bp_ScanNamesForward(&t, 0, list, 2); }},
            {"languages of no table", [&] { return bp_GetSupportedLanguage(&none, list, 2); }},
            {"graphic modes of no table", [&] { return bp_GetSupportedGrphMode(&none, list, 2); }},
        };
        for (const auto& [what, search] : searches) {
            // Plants a count as if left by an earlier search; the refused call has to replace it
            // with 0.
            list[0] = 7;
            EXPECT_NE(search(), BP_OK) << what;
            EXPECT_EQ(list[0], 0) << what;
        }
    });
}

TEST_F(PortMedium, HeaderBehindTableAddressMovesTheDirectoryNotTheOffsets)
{
    std::vector<U8> bytes = pd::write(twoSites(), pd::Form::SeparateWithHeader);
    ASSERT_EQ(open(bytes), BP_OK);
    const UINT32 sites = t.SiteDataTab.BeginOfTabAddr;
    UINT32 found = 0;
    // Looking the section up by its type must lead to the same address that opening stored in the
    // table.
    reads([&] { EXPECT_EQ(bp_GetTableAddr(&t, 10, &found, id), BP_OK); });
    EXPECT_EQ(found, sites);
    // The stored address indexes the whole medium, header included, and the byte at offset 4 of
    // the section is its type. If the header's length were added to the section offsets, this
    // would land on some other byte.
    EXPECT_EQ(bytes[sites + 4], 10);

    // Without the magic the header itself is taken for the directory, whose
    // section count (zero bytes of the header's padding) refuses it.
    bytes[2] = 0;
    // Keeps the good addresses, to show that the refused opening does not leave the earlier site
    // section in the table.
    BPTABLE before = t;
    const ERRORCODE e = open(bytes);
    EXPECT_NE(e, BP_OK);
    EXPECT_NE(t.SiteDataTab.BeginOfTabAddr, before.SiteDataTab.BeginOfTabAddr);
}

TEST_F(PortMedium, OwnMediumHeaderIsChecked)
{
    struct Case {
        size_t at;
        std::vector<U8> value;
        ERRORCODE expected;
    };
    // Each case overwrites one place in a good header. Damage at 0 or 54 makes the header bad,
    // damage at 4 or 6 means the data is not present, and the two bytes at 2 may hold other values
    // without a refusal.
    for (const Case& c : {Case{0, {57, 0}, BP_BAD_HEADER}, Case{54, {57, 0, 0, 0}, BP_BAD_HEADER},
                          Case{4, {0x54, 0x97}, BP_NOT_PRESENT}, Case{6, {0x43, 0x86}, BP_NOT_PRESENT},
                          Case{2, {0xFF, 0xFF}, BP_OK}}) {
        SCOPED_TRACE(c.at);
        std::vector<U8> bytes = pd::write(twoSites(), pd::Form::Own);
        std::copy(c.value.begin(), c.value.end(), bytes.begin() + static_cast<long>(c.at));
        // Form 1 is the table's number for a medium of its own, as 2 is for a table inside a
        // chart.
        EXPECT_EQ(open(bytes, 1), c.expected);
    }
}

TEST_F(PortMedium, LanguageAndGraphicModeSelection)
{
    ASSERT_EQ(open(twoSites()), BP_OK);
    reads([&] {
        ASSERT_EQ(bp_SetLanguage(&t, 3), BP_OK);
        // A copy, because the later calls change t.TokenTab in place and the French section is
        // needed for both comparisons.
        const INFOTABLE french = t.TokenTab;
        EXPECT_EQ(french.nrecords, 2);
        EXPECT_EQ(french.recordsize, 2);
        // An unknown code keeps the language selected before.
        EXPECT_EQ(bp_SetLanguage(&t, 4), BP_NO_LANGUAGE);
        EXPECT_EQ(t.TokenTab.BeginOfTabAddr, french.BeginOfTabAddr);
        ASSERT_EQ(bp_SetLanguage(&t, 1), BP_OK);
        EXPECT_NE(t.TokenTab.BeginOfTabAddr, french.BeginOfTabAddr);

        EXPECT_EQ(bp_SetGrphMode(&t, 2), BP_OK);
        EXPECT_NE(t.IconDataTab.BeginOfTabAddr, 0u);
        // An unknown mode has its own error, as an unknown language has.
        EXPECT_EQ(bp_SetGrphMode(&t, 7), BP_NO_GRAPHIC_MODE);
    });
    // The token section selected is that language's: its first text.
    const std::vector<U8> bytes = pd::write(twoSites(), pd::Form::Separate);
    const UINT32 tok = t.TokenTab.BeginOfTabAddr;
    // The first record is a two-byte offset, low byte first, that follows 12 bytes of section
    // header. It counts from the start of the section, so the text lies at tok + first.
    const U32 first = bytes[tok + 12] | (bytes[tok + 13] << 8);
    EXPECT_STREQ(reinterpret_cast<const char*>(&bytes[tok + first]), "Fuel");

    pd::Medium none = twoSites();
    none.languages.clear();
    none.omitTypes = {};
    // Without languages there is no text section and opening is refused, but the table can still
    // be asked for a language and answers that there is none.
    ASSERT_EQ(open(none), BP_BAD_DIRECTORY) << "no text section";
    reads([&] { EXPECT_EQ(bp_SetLanguage(&t, 1), BP_NO_LANGUAGE); });
}

TEST_F(PortMedium, SupportedLanguagesAndModesAreListedUpToTheMaximum)
{
    ASSERT_EQ(open(twoSites()), BP_OK);
    SINT list[64] = {};
    reads([&] { EXPECT_EQ(bp_GetSupportedLanguage(&t, list, 8), BP_OK); });
    ASSERT_EQ(list[0], 2);
    std::string flat;
    // After the count, a language takes one entry for its code, one for each letter and one for
    // the closing zero: 2 codes, 8 entries for "English" and 9 for "Francais". Codes and zeros are
    // turned into digits so that the whole layout compares as one string.
    for (SINT i = 1; i < 1 + 2 + 8 + 9; ++i)
        flat += list[i] < 32 ? static_cast<char>('0' + list[i]) : static_cast<char>(list[i]);
    EXPECT_EQ(flat, "1English03Francais0");

    // The maximum counts languages, not list entries: with 1 the whole first language is stored
    // and the list is then full.
    reads([&] { EXPECT_EQ(bp_GetSupportedLanguage(&t, list, 1), BP_LIST_FULL); });
    EXPECT_EQ(list[0], 1);
    EXPECT_EQ(list[1], 1);
    reads([&] { EXPECT_EQ(bp_GetSupportedGrphMode(&t, list, 1), BP_LIST_FULL); });
    EXPECT_EQ(codes(list), (std::vector<SINT>{1}));
    reads([&] { EXPECT_EQ(bp_GetSupportedGrphMode(&t, list, 5), BP_OK); });
    EXPECT_EQ(codes(list), (std::vector<SINT>{1, 2}));
}

TEST_F(PortMedium, LongLanguageNamesAreCutToTheirRoom)
{
    pd::Medium m = twoSites();
    m.languages[0].name = std::string(40, 'E');
    ASSERT_EQ(open(m), BP_OK);
    // Room for the count, two languages with a code and a full-length name each, and one guard
    // entry that must keep its -7.
    std::vector<SINT> list(1 + 2 * (1 + BP_LANGUAGE_NAME_ENTRIES) + 1, -7);
    reads([&] { EXPECT_EQ(bp_GetSupportedLanguage(&t, list.data(), 2), BP_OK); });
    EXPECT_EQ(list[0], 2);
    EXPECT_EQ(list[1], 1);
    // The code stands at 1 and the name starts at 2, so this is the last letter that fits. The
    // closing zero takes the final entry of the name's room, and the code of the next language
    // comes directly after it.
    EXPECT_EQ(list[1 + BP_LANGUAGE_NAME_ENTRIES - 1], 'E');
    EXPECT_EQ(list[1 + BP_LANGUAGE_NAME_ENTRIES], 0) << "cut and terminated";
    EXPECT_EQ(list[2 + BP_LANGUAGE_NAME_ENTRIES], 3) << "the next language follows";
    EXPECT_EQ(list.back(), -7) << "nothing past the room";
}

TEST_F(PortMedium, LanguageNameRunningPastItsSectionStopsTheListing)
{
    pd::Medium m = twoSites();
    std::vector<U8> bytes = pd::write(m, pd::Form::Separate);
    // Opened once undamaged to learn where the language section lies, then again below with the
    // shortened length, which opening still accepts.
    ASSERT_EQ(open(bytes), BP_OK);
    // Cut the language section short of its last name's terminator.
    const UINT32 lang = t.LangTab.BeginOfTabAddr;
    // The section begins with its length, low byte first. Rewriting the low byte alone is enough
    // while subtracting 2 needs no borrow from the high byte.
    const U32 length = bytes[lang] | (bytes[lang + 1] << 8);
    bytes[lang] = static_cast<U8>(length - 2);
    ASSERT_EQ(open(bytes), BP_OK);
    SINT list[64] = {};
    reads([&] { EXPECT_EQ(bp_GetSupportedLanguage(&t, list, 8), BP_PAST_SECTION); });
    // The count covers the languages read completely, so English stays usable although the call
    // returns an error.
    EXPECT_EQ(list[0], 1);
}

TEST_F(PortMedium, FailedPresenceComesBackFromEveryQuery)
{
    for (pd::Form form : {pd::Form::InsideChart, pd::Form::Own}) {
        std::vector<U8> bytes = pd::write(twoSites(), form);
        ASSERT_EQ(open(bytes, form == pd::Form::Own ? 1 : 2, form == pd::Form::Own ? 0 : pd::kInsideChartTable),
                  BP_OK);
        // Language and filters are set while the medium is still good, so the table has what the
        // queries need and the damage is the one thing left to refuse them.
        ASSERT_EQ(bp_SetLanguage(&t, 1), BP_OK);
        ASSERT_EQ(bp_SetSiteFilters(&t, GENERIC_SITE, ALL_SITES, nullptr), BP_OK);
        // The same table over a medium whose presence word is damaged.
        bytes[5] ^= 0xFF;
        const SINT damaged = vc::addImage(bytes);
        t.ChartId = damaged;
        // Taken after ChartId was changed; a copy made earlier would differ in that field and fail
        // the comparison at the end.
        const BPTABLE kept = t;
        SINT list[32] = {};
        char name[16];
        POINT pt;
        SITE_QUALIFIER q;
        UINT16 flags;
        SINT main;
        UINT32 addr;
        BP_NAME_RANGE range = {};
        BP_GEO_RANGE geo = {};
        const BP_BOX box = {0, 0, 10000000, 10000000};
        // The list mixes opening, selecting, reading and searching, because a caller may meet the
        // damaged medium in any of them and must get the same error.
        const std::vector<std::pair<const char*, std::function<ERRORCODE()>>> queries = {
            {"read", [&] { return bp_ReadBPTableAddr(&t, damaged); }},
            {"table address", [&] { return bp_GetTableAddr(&t, 10, &addr, damaged); }},
            {"language", [&] { return bp_SetLanguage(&t, 1); }},
            {"languages", [&] { return bp_GetSupportedLanguage(&t, list, 4); }},
            {"filters", [&] { return bp_SetSiteFilters(&t, GENERIC_SITE, ALL_SITES, nullptr); }},
            {"flag", [&] { return bp_GetPortFlag(&t, 1, &flags); }},
            {"qualifier", [&] { return bp_GetSiteQualifier(&t, 1, &q); }},
            {"name", [&] { return bp_GetPortName(&t, 1, name, sizeof name); }},
            {"coord", [&] { return bp_GetPortCoord(&t, 1, &pt); }},
            {"main port", [&] { return bp_GetMainPort(&t, 1, &main); }},
            {"page", [&] { return bp_GetSiteCodesByNameIdx(&t, 0, list, 4); }},
            {"by name", [&] { return bp_GetPortCodesByName(&t, "A", FALSE, &range, TRUE, list, 4); }},
            {"closest", [&] { return bp_GetClosestPortCodes(&t, 0, 5000000, list, 4); }},
            {"planar closest", [&] { return bp_SmartGetClosestPortCodes(&t, 0, 5000000, list, 4); }},
            {"area", [&] { return bp_GetPortCodesByArea(&t, &box, TRUE, &geo, list, 4); }},
            {"service", [&] { return bp_CheckSitesForService(&t, TRUE, 1); }},
        };
        for (const auto& [what, query] : queries) {
            SCOPED_TRACE(what);
            ERRORCODE e = 0;
            reads([&] { e = query(); });
            EXPECT_EQ(e, BP_NOT_PRESENT);
        }
        // Comparing the raw bytes covers every field at once, including the language, filters and
        // walk positions that some of these calls would change on success.
        EXPECT_EQ(std::memcmp(&kept, &t, sizeof t), 0) << "the table is left as it was";
    }
}

} // namespace
