// What sites offer and carry: the catalogue and a site's service tree with
// its texts and icons, data items, common data, external files, photos and
// other data, read from one medium written from the byte layout.
#include "chart_sdk/port_services/bp_serv.h"
#include "chart_sdk/engine/ch2read.h"
#include "chart_sdk/port_services/tests/bp_fixture.h"

#include <csetjmp>
#include <cstring>
#include <memory>
#include <string>

namespace {

using namespace bptest;

// Catalogue: group 1 (top level) holds group 2, which holds items 3 and
// 5; items 1, 2 and 4 are top level. Data items: 7 station data (type 13),
// 8 external files, 9 photos, 10-12 other data (types 256-258).
constexpr SINT STATIONS = 7, FILES = 8, PHOTOS = 9, OTHER = 10, EMPTY_OTHER = 11, NOTES = 12;
// Codes are positions in m.sites counted from 1, hence the "- 1" wherever servicesMedium indexes
// that vector.
enum Site : SINT { ALPHA = 1, BRAVO, TREE, DELTA, ECHO, FOXTROT };
// Positions, from 1, in the text list of each language. Adding a token means adding a text at the
// same place in both languages.
enum Token : U16 { T_SERVICES = 1, T_FUEL, T_LONG, T_DIESEL, T_WATER, T_TEL, T_COLOUR, T_RED, T_GREEN, T_DEPTH,
                   T_COUNT, T_BERTHS, T_NOTE };

// Longer than the 44 byte buffer of the token test, so it has to be cut there.
const std::string kLong60(60, 'x');
// Together with the 127 and 200 character names in the medium, this brackets the room of an
// external file name.
const std::string kName126(126, 'n');
const std::string kName200(200, 'm');

// Low byte first; anything above 16 bits is dropped, so 0xFFF6 becomes F6 FF.
std::vector<U8> le16(U32 v) { return {static_cast<U8>(v), static_cast<U8>(v >> 8)}; }

// One length byte and then the characters without a terminator, so s may hold at most 255
// characters.
std::vector<U8> counted(const std::string& s)
{
    std::vector<U8> b = {static_cast<U8>(s.size())};
    b.insert(b.end(), s.begin(), s.end());
    return b;
}

// Lays the encoded values of one record end to end in the order of its descriptors; nothing is
// padded.
std::vector<U8> join(std::initializer_list<std::vector<U8>> parts)
{
    std::vector<U8> all;
    for (const auto& p : parts)
        all.insert(all.end(), p.begin(), p.end());
    return all;
}

// The single medium behind the PortServices tests. Codes, offsets and expected values there follow
// from the order of the entries here, so put new ones at the end of their list or adjust the
// tests.
pd::Medium servicesMedium()
{
    pd::Medium m;
    m.languages = {{1, "English", {"Marina services", "Fuel", kLong60, "Diesel", "Water", "Tel.", "Colour", "Red",
                                   "Green", "Depth", "Count", "Berths", "Note"}},
                   {2, "Italiano", {"Servizi", "Carburante", "Lungo", "Gasolio", "Acqua", "Telefono", "Colore",
                                    "Rosso", "Verde", "Fondale", "Numero", "Posti", "Nota"}}};
    // The two modes pair with the two icon lists below: mode 1 has ids 10 and 11, mode 2 has ids
    // 20 and 21.
    m.graphicModes = {1, 2};
    m.icons = {{{10, {1, 2, 3}}, {11, {4, 5}}}, {{20, {7, 8, 9}}, {21, {6}}}};
    // Each entry gives the icon's position in the current mode's list, the token, and the parent
    // group, where 0 means top level. Group 1 thus shows icon 10 in mode 1.
    m.groups = {{1, T_SERVICES, 0}, {2, T_FUEL, 1}};
    // Items use the same three fields. Items 3 and 5 name group 2 as parent, and the other three
    // are top level.
    m.items = {{2, T_WATER, 0}, {2, T_WATER, 0}, {1, T_LONG, 2}, {2, T_WATER, 0}, {2, T_DIESEL, 2}};

    // Each byte equals its own index, so a test can tell from a value where a copy began.
    std::vector<U8> twelve;
    for (U8 i = 0; i < 12; ++i)
        twelve.push_back(i);
    // One entry: format 0x80, twelve bytes of data, and a reference to item 3 at offset 99.
    m.dataSections = {{13, STATIONS, {{0x80, twelve, 3, 99}}}};
    m.fileItem = FILES;
    // Records count from 1. Photos refer to the first two by number; the last three are there for
    // their lengths of 126, 127 and 200.
    m.externalFiles = {"PILOT1.HTM", "PILOT2.HTM", kName126, std::string(127, 'l'), kName200};
    m.photoItem = PHOTOS;
    // Twelve photos are more than the ten one call returns, so reading this group takes two calls.
    pd::PhotoGroup twelvePhotos{215, {}};
    for (U32 i = 0; i < 12; ++i)
        twelvePhotos.photos.push_back({static_cast<U16>(1 + i % 2), 100 + i});
    // A photo is a file record and a unique id. Block 1 holds one group of code 215; block 2 holds
    // codes 100 and 215, so a walk over it has to cross from one group to the next.
    m.photoBlocks = {{twelvePhotos}, {{100, {{1, 1}}}, {215, {{2, 2}, {1, 3}}}}};
    // Common datum 2 is longer than any item buffer holds.
    m.common = {{0, {10, 11, 12, 13, 14}}, {2, std::vector<U8>(UC_BUFFER_SIZE + 100, 0x5A)}};

    const std::vector<U8> tel = counted("01234567");
    // Each section lists its descriptors first, then its value ranges, whose bytes follow the
    // descriptors in order. Range 2 of the first section holds an empty string and choice 3 of a
    // two-entry colour list. The second section has no descriptors, so its range is empty.
    m.otherSections = {
        {256, OTHER,
         {{1, 0, T_TEL}, {0, 0, T_COLOUR, {T_RED, T_GREEN}}, {2, 0x21, T_DEPTH}, {2, 3, T_COUNT}, {2, 1, T_BERTHS}},
         {join({tel, {1}, le16(100), le16(0xFFF6), le16(0xFFFF)}),
          join({counted(""), {3}, le16(0), le16(0), le16(0)})}},
        {257, EMPTY_OTHER, {}, {{}}},
        {258, NOTES, {{1, 0, T_NOTE}}, {counted("short"), join({{200}, std::vector<U8>(200, 'q')})}},
    };

    m.sites = {{"Alpha", 1000, 5000000}, {"Bravo", 2000, 5000000, PORT, 0, {1}},
               {"Tree", 3000, 5000000, PORT, 0, {3, 5}}, {"Delta", 4000, 5000000}, {"Echo", 5000, 5000000},
               {"Foxtrot", 6000, 5000000}};
    // Alpha refers to every data item, and to the file item twice, because each external file
    // takes an entry of its own.
    m.sites[ALPHA - 1].data = {{STATIONS, pd::entryOffset(1)}, {FILES, pd::fileOffset(1)},
                               {FILES, pd::fileOffset(2)}, {PHOTOS, pd::photoBlockOffset(1)},
                               {OTHER, pd::valueRangeOffset(1)}, {EMPTY_OTHER, pd::valueRangeOffset(1)},
                               {NOTES, pd::valueRangeOffset(1)}};
    // Listed with offset 0, which differs from not being listed at all; the lookup test relies on
    // both.
    m.sites[BRAVO - 1].data = {{STATIONS, 0}};
    // Delta points at the second ranges, which hold the edge values: empty string, choice out of
    // range, zeros and an overlong note.
    m.sites[DELTA - 1].data = {{OTHER, pd::valueRangeOffset(2)}, {NOTES, pd::valueRangeOffset(2)}};
    m.sites[ECHO - 1].data = {{PHOTOS, pd::photoBlockOffset(2)}};
    return m;
}

// Starts each test with the shared medium open in language 1 and graphic mode 1. Tests that change
// either one affect only their own table.
class PortServices : public PortMedium {
protected:
    // The base SetUp comes first because it installs the readers that open needs. Language and
    // mode come last, as open resets the table.
    void SetUp() override
    {
        PortMedium::SetUp();
        ASSERT_EQ(open(servicesMedium()), BP_OK);
        reads([&] {
            ASSERT_EQ(bp_SetLanguage(&t, 1), BP_OK);
            ASSERT_EQ(bp_SetGrphMode(&t, 1), BP_OK);
        });
    }

    // list[0] counts pairs of type and code, not single values, so a list with room for n pairs
    // needs 1 + 2 * n elements.
    static std::vector<SINT> pairs(const SINT* list) { return {list + 1, list + 1 + 2 * list[0]}; }

    // Reads up to the first zero byte, so it may be used only on fields that have been terminated.
    static std::string text(const UCHAR* s) { return reinterpret_cast<const char*>(s); }
};

// ---- Catalogue and tree ----

TEST_F(PortServices, TreeHoldsEachItemUnderItsGroupsLatestFirst)
{
    PORTSERV nodes[100];
    // The pattern makes a write to a node beyond the tree visible in the comparison at the end.
    std::memset(nodes, 0x5A, sizeof nodes);
    const PORTSERV untouched = nodes[5];
    SINT list[1 + 2 * 10] = {};
    reads([&] {
        // Items 3 and 5 share the path through groups 1 and 2, so the tree takes five nodes: the
        // root, two groups and two items.
        ASSERT_EQ(bp_GetPortBPServices(&t, TREE, nodes, 100), BP_OK);
        EXPECT_EQ(bp_GetPortPrincipalServices(nodes, list, 10), BP_OK);
        EXPECT_EQ(pairs(list), (std::vector<SINT>{BP_GROUP, 1}));
        EXPECT_EQ(bp_GetPortSubServices(nodes, BP_GROUP, 1, list, 10), BP_OK);
        EXPECT_EQ(pairs(list), (std::vector<SINT>{BP_GROUP, 2}));
        EXPECT_EQ(bp_GetPortSubServices(nodes, BP_GROUP, 2, list, 10), BP_OK);
        // Later items are put in front of earlier ones, so item 5 comes before item 3, the reverse
        // of the site's own list.
        EXPECT_EQ(pairs(list), (std::vector<SINT>{BP_ITEM, 5, BP_ITEM, 3}));
        EXPECT_EQ(bp_GetPortSubServices(nodes, BP_ITEM, 3, list, 10), BP_NO_SUBSERVICES);
        // With room for one pair the list keeps the first one and reports the cut.
        EXPECT_EQ(bp_GetPortSubServices(nodes, BP_GROUP, 2, list, 1), BP_LIST_CUT);
        EXPECT_EQ(pairs(list), (std::vector<SINT>{BP_ITEM, 5}));
    });
    EXPECT_EQ(std::memcmp(&nodes[5], &untouched, sizeof untouched), 0) << "5 nodes used";
}

TEST_F(PortServices, TreeKeepsOnlyWholePathsWhenNodesRunOut)
{
    PORTSERV nodes[4];
    SINT list[3] = {};
    reads([&] {
        // One node short of the five this tree needs. The call reports the cut and leaves the root
        // without children, so no group appears without its items.
        EXPECT_EQ(bp_GetPortBPServices(&t, TREE, nodes, 4), BP_LIST_CUT);
        EXPECT_EQ(nodes[0].Children, nullptr);
        EXPECT_EQ(bp_GetPortPrincipalServices(nodes, list, 1), BP_NO_SUBSERVICES);
    });
}

TEST_F(PortServices, TopLevelItemHangsUnderTheRootAndSiteWithoutItemsHasNoTree)
{
    PORTSERV nodes[10];
    SINT list[1 + 2 * 4] = {};
    reads([&] {
        ASSERT_EQ(bp_GetPortBPServices(&t, BRAVO, nodes, 10), BP_OK);
        EXPECT_EQ(bp_GetPortPrincipalServices(nodes, list, 4), BP_OK);
        EXPECT_EQ(pairs(list), (std::vector<SINT>{BP_ITEM, 1}));
        // A maximum of zero reports a cut list, not a missing service, because item 1 is there.
        EXPECT_EQ(bp_GetPortPrincipalServices(nodes, list, 0), BP_LIST_CUT);
        // A site without items gets its own error, so the caller must not go on to read the nodes.
        EXPECT_EQ(bp_GetPortBPServices(&t, FOXTROT, nodes, 10), BP_NO_SERVICE);
    });
}

TEST_F(PortServices, CatalogueListsGroupsBeforeItems)
{
    SINT list[1 + 2 * 10] = {};
    reads([&] {
        EXPECT_EQ(bp_GetAllPrincipalServices(&t, list, 10), BP_OK);
        EXPECT_EQ(pairs(list), (std::vector<SINT>{BP_GROUP, 1, BP_ITEM, 1, BP_ITEM, 2, BP_ITEM, 4}));
        EXPECT_EQ(bp_GetAllPrincipalServices(&t, list, 2), BP_LIST_CUT);
        EXPECT_EQ(bp_GetAllSubServices(&t, BP_GROUP, 2, list, 10), BP_OK);
        // The catalogue gives items in rising code order, unlike the tree of a site, where 5
        // precedes 3.
        EXPECT_EQ(pairs(list), (std::vector<SINT>{BP_ITEM, 3, BP_ITEM, 5}));
        EXPECT_EQ(bp_GetAllSubServices(&t, BP_ITEM, 3, list, 10), BP_ITEM_HAS_NO_SUB);
        // Group 3 does not exist, yet the answer is the same as for a group that nothing refers
        // to.
        EXPECT_EQ(bp_GetAllSubServices(&t, BP_GROUP, 3, list, 10), BP_EMPTY_GROUP);
    });
}

TEST_F(PortServices, TokensFollowTheLanguageAndAreCutToTheBuffer)
{
    char buf[64];
    reads([&] {
        // Room for 44 bytes leaves 43 characters and the terminator out of the 60 stored.
        EXPECT_EQ(bp_GetToken(&t, BP_ITEM, 3, buf, 44), BP_OK);
        EXPECT_EQ(std::string(buf), kLong60.substr(0, 43));
        EXPECT_EQ(bp_GetToken(&t, BP_GROUP, 2, buf, 44), BP_OK);
        EXPECT_STREQ(buf, "Fuel");
        // The same code gives the other text without a new open, since the language selects which
        // token table is read.
        ASSERT_EQ(bp_SetLanguage(&t, 2), BP_OK);
        EXPECT_EQ(bp_GetToken(&t, BP_GROUP, 2, buf, 44), BP_OK);
        EXPECT_STREQ(buf, "Carburante");
    });
}

TEST_F(PortServices, CodesOutsideTheirTableAreRefused)
{
    struct Case {
        SINT type;
        SINT code;
    };
    // The values on both sides of each valid range: with two groups and five items, 0 is too low
    // and 3 or 6 too high.
    for (const Case c : {Case{BP_GROUP, 0}, Case{BP_GROUP, 3}, Case{BP_ITEM, 0}, Case{BP_ITEM, 6}}) {
        char buf[8] = "kept";
        BP_ICON icon = {};
        reads([&] {
            EXPECT_EQ(bp_GetToken(&t, c.type, c.code, buf, 8), BP_BAD_SERVICE_CODE) << c.type << "," << c.code;
            EXPECT_EQ(bp_GetIcon(&t, c.type, c.code, &icon), BP_BAD_SERVICE_CODE) << c.type << "," << c.code;
        });
        // A refused code still empties the buffer, so a caller that ignores the error shows no
        // stale text.
        EXPECT_STREQ(buf, "");
    }
}

TEST_F(PortServices, IconsFollowTheGraphicModeAndStayInsideTheRoom)
{
    UCHAR data[8] = {};
    // The caller supplies the memory and its room; the call fills in the id and the size.
    BP_ICON icon = {0, 0, data, 8};
    reads([&] {
        EXPECT_EQ(bp_GetIcon(&t, BP_GROUP, 1, &icon), BP_OK);
        EXPECT_EQ(icon.IconId, 10);
        EXPECT_EQ(icon.Size, 3);
        EXPECT_EQ(std::vector<UCHAR>(data, data + 3), (std::vector<UCHAR>{1, 2, 3}));
        ASSERT_EQ(bp_SetGrphMode(&t, 2), BP_OK);
        // Icon 20 has three bytes but only two may be copied, so the marker put in data[2] has to
        // survive.
        icon.Room = 2;
        data[2] = 0xEE;
        EXPECT_EQ(bp_GetIcon(&t, BP_ITEM, 3, &icon), BP_OK);
        EXPECT_EQ(icon.IconId, 20);
        EXPECT_EQ(std::vector<UCHAR>(data, data + 3), (std::vector<UCHAR>{7, 8, 0xEE}));
        // This lookup goes by icon id within the current mode. Id 21 belongs to mode 2, while id
        // 10 exists only in mode 1 and is not found.
        EXPECT_EQ(bp_GetStandardIcon(&t, 21, &icon), BP_OK);
        EXPECT_EQ(data[0], 6);
        EXPECT_EQ(bp_GetStandardIcon(&t, 10, &icon), BP_NO_ICON);
    });
}

// An icon section whose records are too short for an icon's id holds no
// icon data: the size reported is 0, never negative, and nothing is copied.
TEST_F(PortServices, IconRecordsTooShortForTheirIdCarryNoData)
{
    std::vector<U8> bytes = pd::write(servicesMedium(), pd::Form::Separate);
    // SetUp opened the same medium, so its table already holds the address at which these bytes
    // need changing.
    const UINT32 section = t.IconDataTab.BeginOfTabAddr;
    ASSERT_NE(section, 0u);
    for (U8 recordSize : {0, 1}) {
        SCOPED_TRACE(static_cast<int>(recordSize));
        // The record size is stored low byte first at offset 8 of the section; the check on
        // recordsize below proves that the right field was changed.
        bytes[section + 8] = recordSize;
        bytes[section + 9] = 0;
        ASSERT_EQ(open(bytes), BP_OK);
        UCHAR data[4] = {0xEE, 0xEE, 0xEE, 0xEE};
        BP_ICON icon = {0, 0, data, 4};
        reads([&] {
            // The reopened table has no graphic mode yet, so it must be chosen again before any
            // icon is read.
            ASSERT_EQ(bp_SetGrphMode(&t, 1), BP_OK);
            ASSERT_EQ(t.IconDataTab.recordsize, recordSize);
            (void)bp_GetIcon(&t, BP_GROUP, 1, &icon);
            EXPECT_EQ(icon.Size, 0);
            // The preset value exposes a call that returns without setting the size.
            icon.Size = -7;
            (void)bp_GetStandardIcon(&t, static_cast<SINT>(icon.IconId), &icon);
            EXPECT_GE(icon.Size, 0);
        });
        // The marker bytes show that nothing was copied, even though there was room for four.
        EXPECT_EQ(std::vector<UCHAR>(data, data + 4), std::vector<UCHAR>(4, 0xEE));
    }
}

// ---- Data items and common data ----

TEST_F(PortServices, ItemDataIsFoundThroughTheItemToTable)
{
    SINT item = 0;
    UINT32 offset = 0;
    UINT16 format = 0;
    SINT length = 0, refItem = 0;
    UINT32 refOffset = 0;
    reads([&] {
        EXPECT_EQ(bp_GetItemId(&t, 13, &item), BP_OK);
        EXPECT_EQ(item, STATIONS);
        EXPECT_EQ(bp_GetItemId(&t, 14, &item), BP_NO_SECTION_TYPE);
        EXPECT_EQ(bp_CheckPortDataService(&t, ALPHA, STATIONS, &offset), BP_OK);
        EXPECT_EQ(offset, pd::entryOffset(1));
        EXPECT_EQ(bp_GetPortServiceDataInfo(&t, STATIONS, offset, &format, &length, &refItem, &refOffset), BP_OK);
        // An entry with offset 0 is an error, whereas a site that does not list the item gives
        // BP_OK with offset 0. Callers therefore have to test the offset as well as the result.
        EXPECT_EQ(bp_CheckPortDataService(&t, BRAVO, STATIONS, &offset), BP_NO_DATA) << "listed without data";
        EXPECT_EQ(bp_CheckPortDataService(&t, TREE, STATIONS, &offset), BP_OK);
        EXPECT_EQ(offset, 0u) << "not listed";
        // Item 77 has no record in the item-to-table, so no section can be found for it.
        EXPECT_EQ(bp_GetServiceTableAddr(&t, 77, &offset), BP_NO_ITEM);
    });
    EXPECT_EQ(format, 0x80);
    EXPECT_EQ(length, 12);
    EXPECT_EQ(refItem, 3);
    EXPECT_EQ(refOffset, 99u);
}

TEST_F(PortServices, ItemDataOffsetsOutsideTheSectionAreRefusedBeforeAnyRead)
{
    // The third value is 18. The last one is close to the top of the 32-bit range, where adding it
    // to a section address would wrap round and could pass a check made on the sum.
    for (const UINT32 offset : {0u, 11u, 12u + 6u * 1u, 0xFFFFFFF0u}) {
        UC_BUFFER buf{};
        SINT position = 0;
        reads([&] {
            EXPECT_EQ(bp_GetPortServiceDataOffset(&t, STATIONS, offset, &position, &buf, 4), BP_OUT_OF_TABLE)
                << offset;
        });
        EXPECT_EQ(buf.Count, 0);
    }
}

TEST_F(PortServices, DatumIsReadFromAPositionUpToItsLength)
{
    UC_BUFFER buf{};
    SINT position = 10;
    SINT length = 0;
    reads([&] {
        // From position 10 of twelve bytes only two remain, so two are copied although four were
        // allowed, and position moves to 12, ready for the next call.
        EXPECT_EQ(bp_GetPortServiceDataOffset(&t, STATIONS, pd::entryOffset(1), &position, &buf, 4), BP_OK);
        EXPECT_EQ(buf.Count, 2);
        EXPECT_EQ(buf.Buff[0], 10);
        EXPECT_EQ(buf.Buff[1], 11);
        EXPECT_EQ(position, 12);
        EXPECT_EQ(bp_GetPortServiceData(&t, STATIONS, pd::entryOffset(1), &length, &buf, 8), BP_OK);
        EXPECT_EQ(buf.Count, 8) << "the maximum bounds the copy";
        // The length reported is that of the whole datum, so a caller can see that 8 of 12 bytes
        // were copied.
        EXPECT_EQ(length, 12);
    });
}

TEST_F(PortServices, CommonDataIsCopiedFromAStartWithinItsLength)
{
    UC_BUFFER buf{};
    reads([&] {
        EXPECT_EQ(bp_GetCommonData(&t, 0, &buf, 8), BP_OK);
        EXPECT_EQ(buf.Count, 5);
        // Starting at 3 leaves two of the five bytes, the first of them 13.
        EXPECT_EQ(bp_GetnCommonData(&t, 0, 3, 8, &buf), BP_OK);
        EXPECT_EQ(buf.Count, 2);
        EXPECT_EQ(buf.Buff[0], 13);
        // A start equal to the length is valid and gives success with nothing copied.
        EXPECT_EQ(bp_GetnCommonData(&t, 0, 5, 8, &buf), BP_OK);
        EXPECT_EQ(buf.Count, 0);
        // Numbers may have gaps: 0 and 2 exist, 1 does not.
        EXPECT_EQ(bp_GetCommonData(&t, 1, &buf, 8), BP_NO_ITEM);
    });
}

// The buffer has a room of its own: a limit beyond it, with a datum longer
// than the room, fills the room and not a byte past it.
TEST_F(PortServices, ALimitBeyondTheBufferStopsAtItsRoom)
{
    // The datum is 100 bytes longer than the room. Starting at 200 leaves UC_BUFFER_SIZE - 100
    // bytes, the one case where the end of the datum sets the count.
    struct Case {
        const char* name;
        SINT start;
        SINT limit;
        SINT count;
    } cases[] = {
        {"from the start, limit past the room", 0, UC_BUFFER_SIZE + 100, UC_BUFFER_SIZE},
        {"from the start, the whole datum asked", 0, 0x7FFF, UC_BUFFER_SIZE},
        {"near the end, the rest fits", 200, 0x7FFF, UC_BUFFER_SIZE - 100},
        {"limit below the room", 0, 16, 16},
    };
    for (const Case& c : cases) {
        // make_unique zeroes the buffer, so finding 0x5A in the last counted byte proves that the
        // copy really reached it.
        auto buf = std::make_unique<UC_BUFFER>();
        reads([&] { EXPECT_EQ(bp_GetnCommonData(&t, 2, c.start, c.limit, buf.get()), BP_OK) << c.name; });
        EXPECT_EQ(buf->Count, c.count) << c.name;
        EXPECT_EQ(buf->Buff[c.count - 1], 0x5A) << c.name;
    }
}

// ---- External files and photos ----

// An item-to-table that says it holds more records than the medium has:
// the walk over a site's file names reads beyond the medium and returns
// through the recovery point, which unwinds nothing, so the walk must hold
// no heap memory across its reads (the leak checker sees any at exit).
TEST_F(PortServices, AFileNameWalkThatLeavesTheMediumHoldsNoHeapMemory)
{
    std::vector<U8> bytes = pd::write(servicesMedium(), pd::Form::Separate);
    const UINT32 section = t.ItemToTableTab.BeginOfTabAddr;
    ASSERT_NE(section, 0u);
    // These two bytes are the record count, low byte first, and become 0x7FFF, far more records
    // than the medium has.
    bytes[section + 10] = 0xFF;
    bytes[section + 11] = 0x7F;
    // Opening still succeeds, since the false count does harm only once the records are walked.
    ASSERT_EQ(open(bytes), BP_OK);
    ASSERT_EQ(t.ItemToTableTab.nrecords, 0x7FFF);
    EXTERNALFILENAME_INFO info = {};
    for (int i = 0; i < 3; ++i) {
        auto walk = [&] { (void)bp_GetExternFileName(&t, ALPHA, TRUE, &info); };
        // Here the jump out of the medium is the expected result, so the test calls completes
        // directly; reads would count it as a failure.
        EXPECT_FALSE(vc::completes(walk)) << "the walk read only inside the medium";
    }
}

TEST_F(PortServices, ExternalFilesComeOneACall)
{
    EXTERNALFILENAME_INFO info = {};
    reads([&] {
        // BP_LIST_FULL means that more files follow, while BP_OK comes with the last one. The call
        // after that clears the name and returns BP_WALK_END.
        EXPECT_EQ(bp_GetExternFileName(&t, ALPHA, TRUE, &info), BP_LIST_FULL);
        EXPECT_EQ(text(info.ExtFileName), "PILOT1.HTM");
        EXPECT_EQ(bp_GetExternFileName(&t, ALPHA, FALSE, &info), BP_OK);
        EXPECT_EQ(text(info.ExtFileName), "PILOT2.HTM");
        EXPECT_EQ(bp_GetExternFileName(&t, ALPHA, FALSE, &info), BP_WALK_END);
        EXPECT_EQ(text(info.ExtFileName), "");
        // A site that lists no external file fails on the first call, with a different code from
        // the end of a walk.
        EXPECT_EQ(bp_GetExternFileName(&t, TREE, TRUE, &info), BP_NO_SERVICE);
    });
}

TEST_F(PortServices, LongExternalFileNamesAreCutTerminatedAndReported)
{
    struct Case {
        UINT32 record;
        size_t length;
        ERRORCODE result;
    };
    // A 127 character name fits the buffer in full together with its terminator, yet it is
    // reported as too long, just like the 200 character one. Only names up to 126 give BP_OK.
    for (const Case c : {Case{3, 126, BP_OK}, Case{4, 127, BP_NAME_TOO_LONG}, Case{5, 127, BP_NAME_TOO_LONG}}) {
        // The extra element holds a marker that shows whether the call writes past its room.
        UCHAR name[BP_EXT_NAME_BYTES + 1];
        std::memset(name, 0x7E, sizeof name);
        reads([&] { EXPECT_EQ(bp_GetExtFileName(&t, c.record, name, FALSE), c.result) << c.record; });
        // strnlen keeps the check inside the buffer even if the terminator were missing.
        EXPECT_EQ(strnlen(reinterpret_cast<char*>(name), BP_EXT_NAME_BYTES), c.length) << c.record;
        EXPECT_EQ(name[BP_EXT_NAME_BYTES], 0x7E) << "nothing past the 128 bytes";
    }
    UCHAR name[BP_EXT_NAME_BYTES];
    reads([&] {
        // Five records are stored, so 0 and 6 are the nearest invalid numbers.
        EXPECT_EQ(bp_GetExtFileName(&t, 0, name, FALSE), BP_OUT_OF_TABLE);
        EXPECT_EQ(bp_GetExtFileName(&t, 6, name, FALSE), BP_OUT_OF_TABLE);
        // With TRUE as the last argument, a number far too high is caught at the end of the
        // section and not by the record count.
        EXPECT_EQ(bp_GetExtFileName(&t, 0x100000, name, TRUE), BP_PAST_SECTION);
    });
}

TEST_F(PortServices, PhotosOfOneCodeComeTenACall)
{
    SERVICEDATA_INFO info = {};
    reads([&] {
        // Ten of the twelve photos fill the reply. The last has i = 9, so its id is 109 and its
        // file record is 1 + 9 % 2 = 2, which is PILOT2.
        EXPECT_EQ(bp_GetXF2ServiceData(&t, ALPHA, 215, TRUE, &info), BP_LIST_FULL);
        EXPECT_EQ(info.ServiceData.uNoOfEntites, 10u);
        EXPECT_EQ(info.ServiceData.XF2Data[9].UniqueID, 109u);
        EXPECT_EQ(info.ServiceData.XF2Data[9].S57Code, 215);
        EXPECT_EQ(text(info.ServiceData.XF2Data[9].FileName), "PILOT2.HTM");
        // info carries the place of the walk as well as the result, so the same object must be
        // passed on. The two photos left have ids 110 and 111.
        EXPECT_EQ(bp_GetXF2ServiceData(&t, ALPHA, 215, FALSE, &info), BP_OK);
        EXPECT_EQ(info.ServiceData.uNoOfEntites, 2u);
        EXPECT_EQ(info.ServiceData.XF2Data[1].UniqueID, 111u);
        EXPECT_EQ(bp_GetXF2ServiceData(&t, ALPHA, 215, FALSE, &info), BP_WALK_END);
        EXPECT_EQ(info.ServiceData.uNoOfEntites, 0u);
        // Alpha has a photo block but no group of code 216. Bravo lists no photos at all and gets
        // a different error.
        EXPECT_EQ(bp_GetXF2ServiceData(&t, ALPHA, 216, TRUE, &info), BP_NO_DATA);
        EXPECT_EQ(bp_GetXF2ServiceData(&t, BRAVO, 215, TRUE, &info), BP_NO_VALUE) << "no photo block";
    });
}

TEST_F(PortServices, PhotosOfEveryCodeRunAcrossGroups)
{
    SERVICEDATA_INFO info = {};
    reads([&] {
        // Code 0 selects every group. Each photo carries the code of its own group, first 100 and
        // then 215 twice.
        EXPECT_EQ(bp_GetXF2ServiceData(&t, ECHO, 0, TRUE, &info), BP_OK);
        ASSERT_EQ(info.ServiceData.uNoOfEntites, 3u);
        EXPECT_EQ(info.ServiceData.XF2Data[0].S57Code, 100);
        EXPECT_EQ(info.ServiceData.XF2Data[1].S57Code, 215);
        EXPECT_EQ(info.ServiceData.XF2Data[2].UniqueID, 3u);
        EXPECT_EQ(bp_GetXF2ServiceData(&t, ECHO, 0, FALSE, &info), BP_WALK_END);
        // The same block filtered by 215 has to skip the first group and yields two photos.
        EXPECT_EQ(bp_GetXF2ServiceData(&t, ECHO, 215, TRUE, &info), BP_OK);
        EXPECT_EQ(info.ServiceData.uNoOfEntites, 2u);
    });
}

// ---- Other data ----

TEST_F(PortServices, AttributeIsFoundByItsReferenceName)
{
    OTHERDATA d = {};
    reads([&] {
        ASSERT_EQ(bp_GetOtherDataByName(&t, ALPHA, "Tel.", &d), BP_OK);
        EXPECT_EQ(text(d.AttribValue.String), "01234567");
        EXPECT_EQ(d.AttributeType, ATTRIB_STRING);
        EXPECT_EQ(d.NoOfAttributeValues, 1);
        // The stored text begins with a capital T, so a difference in case alone is enough to miss
        // it.
        EXPECT_EQ(bp_GetOtherDataByName(&t, ALPHA, "tel.", &d), BP_NO_DATA) << "names compare exactly";
        EXPECT_EQ(bp_GetOtherDataByName(&t, ALPHA, "Nothing", &d), BP_NO_DATA);
    });
}

TEST_F(PortServices, SearchComparesInLanguageOneAndKeepsTheSelectedTexts)
{
    reads([&] { ASSERT_EQ(bp_SetLanguage(&t, 2), BP_OK); });
    // Copied before the search because the names are compared in another language than the
    // selected one; the comparison at the end proves that the token table is put back.
    const INFOTABLE selected = t.TokenTab;
    OTHERDATA d = {};
    reads([&] { ASSERT_EQ(bp_GetOtherDataByName(&t, ALPHA, "Depth", &d), BP_OK); });
    // The name searched for is English, but the name returned is in the selected language.
    EXPECT_EQ(text(d.AttributeName), "Fondale");
    EXPECT_EQ(d.AttributeType, ATTRIB_FLOAT);
    // The medium stores 100 for this attribute, and 100 / 32 = 3.125.
    EXPECT_DOUBLE_EQ(d.AttribValue.Float, 3.125);
    EXPECT_EQ(std::memcmp(&t.TokenTab, &selected, sizeof selected), 0);
}

TEST_F(PortServices, ValuesDecodeByTypeAndKind)
{
    struct Case {
        SINT site;
        const char* name;
        ERRORCODE result;
        ATTRIBUTETYPE type;
        ULONG value;
    };
    // 0xFFF6 is read as 65526, not as a negative number. 0xFFFF means no value for Alpha, though
    // the raw number is still delivered, while Delta's 0 is a real value. Choice 3 of a list of
    // two colours is out of range.
    for (const Case c : {Case{ALPHA, "Count", BP_OK, ATTRIB_INTEGER, 65526}, Case{ALPHA, "Berths", BP_NO_VALUE,
                                                                                ATTRIB_UNSIGNED, 0xFFFF},
                         Case{DELTA, "Berths", BP_OK, ATTRIB_UNSIGNED, 0}, Case{DELTA, "Colour", BP_OUT_OF_TABLE}}) {
        OTHERDATA d = {};
        reads([&] { EXPECT_EQ(bp_GetOtherDataByName(&t, c.site, c.name, &d), c.result) << c.name; });
        // A refused choice delivers no value, so type and value are not compared.
        if (c.result == BP_OUT_OF_TABLE)
            continue;
        EXPECT_EQ(d.AttributeType, c.type) << c.name;
        EXPECT_EQ(d.AttribValue.UnSignedInteger, c.value) << c.name;
    }
    OTHERDATA d = {};
    reads([&] { ASSERT_EQ(bp_GetOtherDataByName(&t, ALPHA, "Colour", &d), BP_OK); });
    // Alpha stores choice 1, counted from 1, and gets the text of the first token in the list.
    EXPECT_EQ(text(d.AttribValue.String), "Red");
}

TEST_F(PortServices, StoredStringIsCutTerminatedAndReplacesTheWholeValue)
{
    OTHERDATA d = {};
    // Fills the structure with nonzero bytes, so a missing terminator or a field left unset would
    // show.
    std::memset(&d, 0x41, sizeof d);
    reads([&] { ASSERT_EQ(bp_GetOtherDataByName(&t, DELTA, "Note", &d), BP_OK); });
    EXPECT_EQ(text(d.AttribValue.String), std::string(127, 'q'));
    EXPECT_EQ(d.AttributeType, ATTRIB_STRING);
    EXPECT_EQ(d.NoOfAttributeValues, 1);
    // Uses the same structure again on purpose: the 127 characters of the note must not show
    // behind the empty string.
    reads([&] { ASSERT_EQ(bp_GetOtherDataByName(&t, DELTA, "Tel.", &d), BP_OK); });
    EXPECT_EQ(text(d.AttribValue.String), "") << "an empty string leaves nothing of the one before";
}

TEST_F(PortServices, WalkDeliversEveryAttributeThenEnds)
{
    OTHERDATA_INFO info = {};
    std::vector<std::pair<std::string, ERRORCODE>> got;
    reads([&] {
        ERRORCODE e = bp_GetOtherData(&t, ALPHA, TRUE, &info);
        // The bound of 20 stops the test if the walk never ends. The loop ends only on
        // BP_WALK_END, because BP_OK and BP_NO_VALUE also occur in the middle.
        for (int i = 0; i < 20 && e != BP_WALK_END; ++i) {
            got.push_back({text(info.Data.AttributeName), e});
            e = bp_GetOtherData(&t, ALPHA, FALSE, &info);
        }
    });
    // The empty descriptor of the second section gives a step with success
    // and nothing delivered.
    const std::vector<std::pair<std::string, ERRORCODE>> expected = {
        {"Tel.", BP_LIST_FULL},  {"Colour", BP_LIST_FULL}, {"Depth", BP_LIST_FULL}, {"Count", BP_LIST_FULL},
        {"Berths", BP_NO_VALUE}, {"", BP_OK},              {"Note", BP_OK}};
    // "Berths" reports BP_NO_VALUE and the walk still goes on to the later sections. "Note" gives
    // BP_OK, not BP_LIST_FULL, as nothing follows it.
    EXPECT_EQ(got, expected);
}

TEST_F(PortServices, SiteWithoutDataInTheFirstSectionEndsTheWalkAtOnce)
{
    OTHERDATA_INFO info = {};
    reads([&] { EXPECT_EQ(bp_GetOtherData(&t, BRAVO, TRUE, &info), BP_NO_DATA); });
}

} // namespace

// ---- The cost of the external-file walk ----

namespace {

// Readers over one image that count the bytes read.
const std::vector<U8>* s_pImage = nullptr;
// Set back to zero after the medium is opened, so that only the walk is counted.
long s_lBytesRead = 0;

// The bounds check comes before the read and leaves by longjmp, so these readers work only under
// vc::completes and must not be called over objects whose destructors matter.
U8 countedByte(CHARTCONTEXT2* c)
{
    if (c->Address >= s_pImage->size())
        longjmp(vc::recoveryPoint(), 1);
    ++s_lBytesRead;
    return (*s_pImage)[c->Address++];
}
SINT countedReadByte(CHARTCONTEXT2* c) { return countedByte(c); }
SINT countedReadWord(CHARTCONTEXT2* c)
{
    // The low byte needs a statement of its own: both calls advance the address, and C++ does not
    // fix the order in which the operands of | are evaluated.
    const SINT lo = countedByte(c);
    return lo | countedByte(c) << 8;
}
UINT32 countedReadLong(CHARTCONTEXT2* c)
{
    UINT32 v = 0;
    // Each byte is widened to unsigned before the shift, as a top byte of 0x80 or more would not
    // fit a signed int when shifted by 24.
    for (int i = 0; i < 4; ++i)
        v |= static_cast<UINT32>(countedByte(c)) << (8 * i);
    return v;
}
void countedReadBlock(void* d, SINT n, CHARTCONTEXT2* c)
{
    // Copies byte by byte so that each one is checked and counted. A block that runs over the end
    // has already written its first part when the jump happens.
    for (SINT i = 0; i < n; ++i)
        static_cast<U8*>(d)[i] = countedByte(c);
}

} // namespace

// A crafted medium: a site whose service list holds many entries of items
// without a section, on a medium of many sections. Finding the external
// file names reads the section directory and the item-to-table once per
// walk, not once per entry.
TEST_F(PortMedium, TheExternalFileWalkReadsTheSectionDirectoryOncePerWalk)
{
    constexpr U16 kFiles = 3000, kSections = 1500, kEntries = 2000;
    pd::Medium m = sitesNamed({"Alpha"});
    m.fileItem = kFiles;
    m.externalFiles = {"PILOT1.HTM"};
    // Sections belong to items 100 to 1599 and the false entries to items 5000 to 6999, so no
    // false entry finds a section. The file item, 3000, lies outside both ranges.
    for (U16 k = 0; k < kSections; ++k)
        m.dataSections.push_back({13, static_cast<U16>(100 + k), {}});
    for (U16 k = 0; k < kEntries; ++k)
        m.sites[0].data.push_back({static_cast<U16>(5000 + k), pd::entryOffset(1)});
    // The real entry comes last, so the walk has to pass all 2000 others before it finds a file.
    m.sites[0].data.push_back({kFiles, pd::fileOffset(1)});
    const std::vector<U8> bytes = pd::write(m, pd::Form::Separate);
    ASSERT_EQ(open(bytes), BP_OK);

    // Static, so the table outlives this function in case the installed pointer is kept.
    static const CH2_READERS counting = {countedReadByte, countedReadWord, countedReadLong, countedReadBlock,
                                         nullptr, nullptr};
    s_pImage = &bytes;
    s_lBytesRead = 0;
    ch2_vInstallReaders(&counting);
    EXTERNALFILENAME_INFO info = {};
    ERRORCODE e = 0;
    auto walk = [&] { e = bp_GetExternFileName(&t, 1, TRUE, &info); };
    // The result is stored first and checked later, because a failed ASSERT returns at once and
    // would leave the counting readers installed for the tests that follow.
    const bool completed = vc::completes(walk);
    vc::installMemoryReaders();
    ASSERT_TRUE(completed) << "a read left the medium";
    EXPECT_EQ(e, BP_OK);
    EXPECT_STREQ(reinterpret_cast<const char*>(info.ExtFileName), "PILOT1.HTM");
    // The list (6 bytes an entry), the directory and the item-to-table
    // (4 bytes a section or record each) read a few times over at most.
    EXPECT_LT(s_lBytesRead, 10L * (6 * kEntries + 8 * kSections)) << "bytes read";
}
