// Lake-chart instances on card folders: the set-up file by its length, the
// card name, refused folders leaving nothing on the heap, the lake list,
// the grids found present and the image buffer across folder switches.
#include "lake_card_fixture.h"

#include "lake_chart/depth_tiles.h"
#include "lake_chart/dorrim_to_quellmar_image.h"
#include "lake_chart/fs.h"

#include <cstring>
#include <optional>

namespace {

using LakeInstance = LakeCardTest;

// The hemisphere word is optional and its presence is told by the file's length alone: 24 bytes of
// head, one more with the pad byte, four more with the word. Without the word the value is 1; with
// it the word is passed on as it stands, even -3.
TEST_F(LakeInstance, SetupLengthDecidesTheHemisphere)
{
    struct Case {
        bool padByte;
        std::optional<S32> hemisphere;
        size_t bytes;
        S32 expected;
    };
    const Case cases[] = {
        {false, std::nullopt, 24, 1},
        {true, std::nullopt, 25, 1},
        {false, 0, 28, 0},
        {false, -3, 28, -3},
        {true, 0, 29, 0}, // the pad byte (0xEE) is skipped, not read as the word's low byte
        {true, 2, 29, 2},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.bytes);
        // Instance data such as NumGrids and MapPrefix is global, so every case starts from a full
        // reset and a newly given heap, or values from the case before could satisfy the checks.
        ClTestReset();
        ASSERT_EQ(ClSetHeap(heapBlock.data(), (U32)heapBlock.size()), 1);
        vt::lake::Card c = basicCard();
        c.zone = 32;
        c.depthLayer = 5;
        c.prefix = "ab";
        c.lastSubFile = 'F';
        c.padByte = k.padByte;
        c.hemisphere = k.hemisphere;
        write(c);
        // Confirms that the card writer produced the length this case is about before the reader
        // is judged on it.
        ASSERT_EQ(vt::readFile(file("setup.bin")).size(), k.bytes);
        ClInstanceHandle h = ClCreateInstance(card.c_str());
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(DorrimQuellmar_lGetUtmZoneHemisphere(), k.expected);
        EXPECT_EQ(ClInstanceUtmZone(h), 32);
        // These fields come from the head, so they must read the same whichever tail follows it.
        EXPECT_EQ(MaxDepthLayer, 5);
        EXPECT_STREQ(MapPrefix, "ab");
        EXPECT_EQ(MaxSubFileID, 'F');
        EXPECT_EQ(NumGrids, 2) << "the grid file is named with the card's prefix";
        ClDestroyInstance(h);
    }
}

// The zone word names the UTM zone every position is projected into; one
// that names no zone (the fuzzer's set-up file said 1316, and the
// projection's eastings left the integer range) counts as the word 0: the
// card is not opened.
TEST_F(LakeInstance, ZoneWordsNameAUtmZoneOrTheCardIsNotOpened)
{
    // 1 and 60 are the ends of the accepted range; 0 and 61 lie just outside it.
    const struct {
        S32 zone;
        bool opens;
    } cases[] = {{0, false}, {1, true}, {60, true}, {61, false}, {1316, false}, {-15, false}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.zone);
        ClTestReset();
        ASSERT_EQ(ClSetHeap(heapBlock.data(), (U32)heapBlock.size()), 1);
        card = freshCard();
        vt::lake::Card c = basicCard();
        c.zone = k.zone;
        write(c);
        ClInstanceHandle h = ClCreateInstance(card.c_str());
        EXPECT_EQ(h != nullptr, k.opens);
        if (h != nullptr) {
            EXPECT_EQ(ClInstanceUtmZone(h), k.zone);
        }
        // Also runs for refused cards, where the handle is null, so the heap check below covers
        // both outcomes.
        ClDestroyInstance(h);
        EXPECT_EQ(unitsInUse(), 0u);
    }
}

TEST_F(LakeInstance, CardNameIsCutToTheBuffer)
{
    vt::lake::Card c = basicCard();
    c.name = "BIGLAKES2024"; // fills the 12-byte field, no terminator
    write(c);
    char name[32];
    // Filled with x so that a missing terminator would show as extra characters in the comparison.
    memset(name, 'x', sizeof name);
    // A size of 5 leaves room for four characters and the terminator, and the cut name still
    // counts as success.
    EXPECT_EQ(ClChartCardName(card.c_str(), name, 5), 1);
    EXPECT_STREQ(name, "BIGL");
    EXPECT_EQ(ClChartCardName(card.c_str(), name, sizeof name), 1);
    EXPECT_STREQ(name, "BIGLAKES2024");
    std::string other = card + "none/";
    // With no folder to read, the call reports 0 and empties the buffer, so the name from the
    // previous call does not linger.
    EXPECT_EQ(ClChartCardName(other.c_str(), name, sizeof name), 0);
    EXPECT_STREQ(name, "");
}

TEST_F(LakeInstance, RefusedFolderLeavesNothingOnTheHeap)
{
    struct Case {
        const char* what;
        void (*change)(vt::lake::Card&);
        std::string setupOverride;
    };
    // Each case breaks one thing in an otherwise complete card. The grid case declares 5 grids
    // where basicCard has 2, and the last one cuts the set-up file to 20 bytes, below its 24-byte
    // head.
    const Case cases[] = {
        {"zone word 0", [](vt::lake::Card& c) { c.zone = 0; }, ""},
        {"no set-up file", [](vt::lake::Card& c) { c.setup = false; }, ""},
        {"no grid file", [](vt::lake::Card& c) { c.gridFile = false; }, ""},
        {"grid file shorter than its count", [](vt::lake::Card& c) { c.declaredGrids = 5; }, ""},
        {"set-up shorter than its head", [](vt::lake::Card&) {}, std::string(20, '\1')},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ClTestReset();
        ASSERT_EQ(ClSetHeap(heapBlock.data(), (U32)heapBlock.size()), 1);
        card = freshCard();
        vt::lake::Card c = basicCard();
        // Parameters, lakes and depth codes give the open more to load, so that a refusal has
        // something to hand back.
        c.parameters = "IMAGEBUF=2\n";
        c.lakes = {{"A", "B", "45", "-93", "1", "2", "3", "SV"}};
        c.depthCodes = vt::lake::DepthCodes{true, 0, 1, {{1, 0}, {2, 3}}};
        k.change(c);
        write(c);
        // Must follow the write, which puts its own set-up file in place.
        if (!k.setupOverride.empty()) {
            ASSERT_TRUE(vt::writeFile(file("setup.bin"), k.setupOverride));
        }
        // Set directly, and after the reset, because a count from the parameter file would only
        // serve a later open.
        MAXBUFFEREDIMAGETILES = 2; // a tile buffer would be made by the init
        ClInstanceHandle h = ClCreateInstance(card.c_str());
        EXPECT_EQ(h, nullptr);
        EXPECT_EQ(unitsInUse(), 0u);
    }
}

TEST_F(LakeInstance, DestroyGivesBackEverything)
{
    vt::lake::Card c = basicCard();
    c.parameters = "IMAGEBUF=1\n";
    c.lakes = {{"A", "B", "45", "-93", "1", "2", "3", "SV"}};
    write(c);
    // The first open finds no count yet and makes no tile buffer; it just reads IMAGEBUF=1 into
    // the global. That count outlives the destroy, so the second open is the one with a buffer to
    // give back.
    ClInstanceHandle first = ClCreateInstance(card.c_str());
    ASSERT_NE(first, nullptr);
    ClDestroyInstance(first);
    ClInstanceHandle h = ClCreateInstance(card.c_str()); // this one makes the tile buffer
    ASSERT_NE(h, nullptr);
    EXPECT_NE(pImageTileBuffer, nullptr);
    EXPECT_GT(unitsInUse(), 0u);
    ClDestroyInstance(h);
    EXPECT_EQ(pImageTileBuffer, nullptr);
    EXPECT_EQ(unitsInUse(), 0u);
}

TEST_F(LakeInstance, GridsAreValidExactlyWhenTheirFirstTileFileExists)
{
    vt::lake::Card c = basicCard();
    c.grids.push_back({12, 400000, 5000000, 420000, 5020000, 500, 500, 40, 40, 1.0, true});
    write(c);
    ClInstanceHandle h = ClCreateInstance(card.c_str());
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(NumGrids, 3);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(GridDefsValid[i], 1) << "grid " << i;
    ClDestroyInstance(h);

    // The grid file still lists these two grids; just their first tile files are left out.
    // Validity therefore follows the files on the card, not the grid list.
    c.grids[0].tileA = false;
    c.grids[2].tileA = false;
    // A new folder, since the tile files written earlier would still be found in the old one.
    card = freshCard();
    write(c);
    h = ClCreateInstance(card.c_str());
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(GridDefsValid[0], 0);
    EXPECT_EQ(GridDefsValid[1], 1);
    EXPECT_EQ(GridDefsValid[2], 0);
    ClDestroyInstance(h);
}

TEST_F(LakeInstance, CreatePathRetargetsAndAFailedFolderEndsTheInstance)
{
    // Writes three cards that differ in what a switch has to cope with: one lake, then another
    // zone with two lakes, then a card without a lake list. A fourth path is named later but not
    // written.
    vt::lake::Card c = basicCard();
    c.lakes = {{"FIRST LAKE", "X", "1", "2", "3", "4", "5", "SV"}};
    write(c);
    std::string first = card;
    card = freshCard();
    c.zone = 16;
    c.lakes = {{"SECOND", "Y", "1", "2", "3", "4", "5", ""}, {"THIRD", "Z", "1", "2", "3", "4", "5", ""}};
    write(c);
    std::string second = card;
    card = freshCard();
    c.lakes.clear();
    write(c);
    std::string noList = card;

    ClInstanceHandle h = ClCreateInstance(first.c_str());
    ASSERT_NE(h, nullptr);
    EXPECT_EQ(ClLakeListGetNumberOfRecords(h), 1);
    EXPECT_EQ(ClCreatePath(h, second.c_str()), 1);
    EXPECT_EQ(ClInstanceUtmZone(h), 16);
    EXPECT_EQ(ClLakeListGetNumberOfRecords(h), 2);
    EXPECT_STREQ(ClLakeListGetLakeName(h, 1), "Third");
    // Here 0 means that the list is absent, while the instance stays open on the new folder with
    // no records. The missing folder below also returns 0 but ends the instance, so a caller has
    // to ask ClInstanceIsOpen to tell the two apart.
    EXPECT_EQ(ClCreatePath(h, noList.c_str()), 0) << "no lakelist.txt";
    EXPECT_EQ(ClLakeListGetNumberOfRecords(h), 0);
    EXPECT_STREQ(ClInstanceFolder(h), (noList + "Dorrim/").c_str());
    std::string missing = freshCard(); // never written
    EXPECT_EQ(ClInstanceIsOpen(h), 1);
    EXPECT_EQ(ClCreatePath(h, missing.c_str()), 0);
    // Nothing is left to destroy, which is why the test ends without ClDestroyInstance.
    EXPECT_EQ(unitsInUse(), 0u) << "the instance was destroyed";
    EXPECT_EQ(ClInstanceIsOpen(h), 0) << "and says so";
}

// The image tile buffer is sized at the open that first finds none, from
// the count the parameter file before gave; a later folder's file may ask
// for more slots. Switching back must clear the slots the buffer has, not
// the count asked for since: the fuzzer's folder switch wrote 135512 bytes
// (two slots) over a one-slot buffer at the heap's end.
TEST_F(LakeInstance, FolderSwitchesClearOnlyTheImageSlotsTheBufferHas)
{
    // The two counts are chosen to disagree: the first open makes no buffer and leaves 1, the
    // switch makes one slot from it and then reads 3. From there on the global count is larger
    // than the buffer.
    vt::lake::Card c = basicCard();
    c.parameters = "IMAGEBUF=1\n";
    write(c);
    const std::string own = card;
    card = freshCard();
    c.parameters = "IMAGEBUF=3\n";
    write(c);
    const std::string live = card;

    ClInstanceHandle h = ClCreateInstance(own.c_str());
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(pImageTileBuffer, nullptr);
    ClCreatePath(h, live.c_str());
    ASSERT_NE(pImageTileBuffer, nullptr) << "one slot, as the first folder asked";
    ASSERT_EQ(MAXBUFFEREDIMAGETILES, 3) << "three asked for by the second";
    // A block behind the buffer keeps its bytes through the clears.
    U8* behind = static_cast<U8*>(cl_malloc(64));
    ASSERT_NE(behind, nullptr);
    memset(behind, 0xAB, 64);
    // The count says 3 while one slot exists. At 67756 bytes a slot, a clear that trusted the
    // count would run far past the buffer and into the marked block.
    ClearImageTileBuffer();
    ClCreatePath(h, own.c_str());
    ASSERT_EQ(ClInstanceIsOpen(h), 1);
    ClearImageTileBuffer();
    for (int i = 0; i < 64; ++i)
        ASSERT_EQ(behind[i], 0xAB) << i;
    // Freed by hand because it belongs to the test and not to the instance; otherwise the final
    // count could not reach 0.
    cl_free(behind);
    ClDestroyInstance(h);
    EXPECT_EQ(unitsInUse(), 0u);
}

using LakeList = LakeCardTest;

TEST_F(LakeList, RecordsAreReadFieldByField)
{
    // The fields are, in order, name, county, latitude, longitude, width, height, acres and
    // edition. Names are recased word by word: a letter after a space or a digit becomes a
    // capital, one after an apostrophe does not, hence 3Rd and O'neil. County names are kept as
    // written.
    vt::lake::Card c = basicCard();
    c.lakes = {
        {"LAKE OF THE WOODS", "LAKE COUNTY", "49.25", "-94.75", "1200", "800", "950000", "SV"},
        {"O'NEIL POND", "Holt", "42.5", "-98.5", "300", "200", "", "sv"},
        {"3RD LAKE", "Vilas", "46", "-89.5", "10", "20", "30", "SVHD2"},
        {"mIXED\tcase", "C", "1", "2", "3", "4", "5", "STD"},
    };
    c.lakes[1].erase(c.lakes[1].begin() + 6); // no acres: the edition moves up a field
    write(c);
    ClInstanceHandle h = ClCreateInstance(card.c_str());
    ASSERT_NE(h, nullptr);
    ASSERT_EQ(ClLakeListGetNumberOfRecords(h), 4);
    EXPECT_STREQ(ClLakeListGetLakeName(h, 0), "Lake Of The Woods");
    EXPECT_STREQ(ClLakeListGetCountyName(h, 0), "LAKE COUNTY");
    EXPECT_DOUBLE_EQ(ClLakeListGetLatitude(h, 0), 49.25);
    EXPECT_DOUBLE_EQ(ClLakeListGetLongitude(h, 0), -94.75);
    EXPECT_EQ(ClLakeListGetWidthInMeters(h, 0), 1200);
    EXPECT_EQ(ClLakeListGetHeightInMeters(h, 0), 800);
    EXPECT_EQ(ClLakeListGetAcres(h, 0), 950000);
    EXPECT_EQ(ClLakeListIsHiDef(h, 0), 1);
    EXPECT_STREQ(ClLakeListGetType(h, 0), "Hi-Def Selvic");
    EXPECT_STREQ(ClLakeListGetLakeName(h, 1), "O'neil Pond");
    // With the acres field gone, sv sits in its place and reads as 0, and no edition is left to
    // mark the record as high definition.
    EXPECT_EQ(ClLakeListGetAcres(h, 1), 0) << "the edition field is no number";
    EXPECT_EQ(ClLakeListIsHiDef(h, 1), 0);
    EXPECT_STREQ(ClLakeListGetLakeName(h, 2), "3Rd Lake");
    EXPECT_EQ(ClLakeListIsHiDef(h, 2), 1) << "SV starts the field";
    // The tab inside the name splits it, so case becomes the county and the later fields each move
    // one place down.
    EXPECT_STREQ(ClLakeListGetLakeName(h, 3), "Mixed");
    EXPECT_STREQ(ClLakeListGetCountyName(h, 3), "case");
    EXPECT_STREQ(ClLakeListGetHiDefCode(), "HD");
    // One below the first index and one past the last. Text getters answer null and number getters
    // 0, so a caller has to check the record's validity to tell a real 0 from a bad index.
    for (int bad : {-1, 4}) {
        EXPECT_EQ(ClLakeListIsRecordValid(h, bad), 0);
        EXPECT_EQ(ClLakeListGetLakeName(h, bad), nullptr);
        EXPECT_EQ(ClLakeListGetType(h, bad), nullptr);
        EXPECT_EQ(ClLakeListGetLatitude(h, bad), 0);
        EXPECT_EQ(ClLakeListIsHiDef(h, bad), 0);
    }
    EXPECT_EQ(ClLakeListIsRecordValid(h, 3), 1);
    ClDestroyInstance(h);
}

TEST_F(LakeList, LineCountingAndShortLines)
{
    struct Case {
        const char* what;
        std::vector<std::vector<std::string>> lakes;
        bool finalLineEnd;
        std::string header;
        int count;
    };
    const std::vector<std::string> full = {"NEXT LAKE", "Cass", "47", "-94", "5", "6", "7", "SV"};
    // Every line after the header counts as a record, even a short or empty one, and a final line
    // end does not add another.
    const Case cases[] = {
        {"two lakes, final line end", {full, full}, true, "H", 2},
        {"two lakes, no final line end", {full, full}, false, "H", 2},
        {"short line, then a full one", {{"SHORT", "X", "45"}, full}, true, "H", 2},
        {"empty line, then a full one", {{}, full}, true, "H", 2},
        {"header only", {}, true, "H", 0},
        {"header without line end", {}, false, "H", 0},
        {"empty file", {}, false, "", 0},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        ClTestReset();
        ASSERT_EQ(ClSetHeap(heapBlock.data(), (U32)heapBlock.size()), 1);
        card = freshCard();
        vt::lake::Card c = basicCard();
        c.lakeHeader = k.header;
        c.lakes = k.lakes;
        c.finalLineEnd = k.finalLineEnd;
        write(c);
        ClInstanceHandle h = ClCreateInstance(card.c_str());
        ASSERT_NE(h, nullptr);
        EXPECT_EQ(ClLakeListGetNumberOfRecords(h), k.count);
        if (k.count == 0) {
            EXPECT_EQ(ClLakeListGetLakeName(h, 0), nullptr);
            // Nothing but the instance is held: no block for an empty list.
            ClDestroyInstance(h);
            EXPECT_EQ(unitsInUse(), 0u);
            // Also keeps the empty cases away from k.lakes[0] further down.
            continue;
        }
        const int last = k.count - 1;
        // The last record is the full line in every case that gets here, so these checks show that
        // a short line before it does not swallow any of its fields.
        EXPECT_STREQ(ClLakeListGetLakeName(h, last), "Next Lake");
        EXPECT_STREQ(ClLakeListGetCountyName(h, last), "Cass");
        EXPECT_DOUBLE_EQ(ClLakeListGetLatitude(h, last), 47);
        EXPECT_EQ(ClLakeListGetAcres(h, last), 7);
        EXPECT_EQ(ClLakeListIsHiDef(h, last), 1);
        // Fields that a short line lacks read as 0 instead of being taken from the next line.
        if (k.lakes[0].size() < 8) {
            EXPECT_DOUBLE_EQ(ClLakeListGetLongitude(h, 0), 0);
            EXPECT_EQ(ClLakeListGetWidthInMeters(h, 0), 0);
            EXPECT_EQ(ClLakeListIsHiDef(h, 0), 0);
        }
        ClDestroyInstance(h);
    }
}

TEST_F(LakeList, TypeTextIsSharedAndOnlyWrittenForHighDefinition)
{
    vt::lake::Card c = basicCard();
    c.lakes = {{"A", "B", "1", "2", "3", "4", "5", "STD"}, {"C", "D", "1", "2", "3", "4", "5", "SV1"}};
    write(c);
    ClInstanceHandle h = ClCreateInstance(card.c_str());
    ASSERT_NE(h, nullptr);
    // The order of these three calls matters. Record 0 is STD, so asking for it writes nothing and
    // returns whatever the shared buffer holds: empty at first, the text of record 1 afterwards.
    // The text therefore does not tell a record's type; ClLakeListIsHiDef does.
    EXPECT_STREQ(ClLakeListGetType(h, 0), "") << "empty until a high-definition record was asked";
    EXPECT_STREQ(ClLakeListGetType(h, 1), "Hi-Def Selvic");
    EXPECT_STREQ(ClLakeListGetType(h, 0), "Hi-Def Selvic") << "the buffer is returned unchanged";
    ClDestroyInstance(h);
}

} // namespace
