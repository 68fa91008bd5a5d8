// Chart texts and the port-services directory over chart images in memory:
// the language directory, the index with its binary search and the scan
// beyond it, the fallback to the first language, Unicode copies, chains
// that do not move forward, and the walk of port-services addresses.
#include "chart_sdk/engine/ch2bpdir.h"
#include "chart_sdk/engine/ch2rstxt.h"
#include "testing/t_chart_memory.h"
#include "testing/t_chartgen.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

namespace vc = vt::chart;

// The string may contain zero bytes, as the Unicode text does, so its size() counts and no
// terminator is stored.
struct Entry {
    U16 id;
    std::string text; // bytes as stored
};
// The range from low to high may be wider than the ids really present. Lookups inside the range
// but without an entry depend on this.
struct Block {
    U16 low, high;
    std::vector<Entry> entries;
};
struct Language {
    std::string code;
    U8 unicode = 0;
    std::vector<Block> blocks;
};

// Writes the low and high id, then for each entry its id, its length in bytes and the bytes. A
// block with the single text "nine" takes 4 + 4 + 4 = 12 bytes.
std::vector<U8> blockData(const Block& b)
{
    vc::Fields f;
    f.u16(b.low).u16(b.high);
    for (const Entry& e : b.entries) {
        f.u16(e.id).u16((U16)e.text.size());
        for (char c : e.text)
            f.u8((U8)c);
    }
    return f.bytes();
}

// File head, the directory, then each language's chain closed by a link.
std::vector<U8> textChart(const std::vector<Language>& langs, vc::Builder* out = nullptr)
{
    // A directory entry has 7 bytes: two for the code, one for the Unicode flag and four for the
    // address of the language's chain. The addresses are written as 0 first, since the chains come
    // after the directory.
    vc::Builder b;
    b.fileHead();
    vc::Fields dir;
    for (const Language& l : langs)
        dir.u8((U8)l.code[0]).u8((U8)l.code[1]).u8(l.unicode).u32(0);
    vc::RecordOptions wide;
    wide.widthCode = 2;
    const U32 head = b.record(CH2_RECORD_LANGUAGE_DIRECTORY, dir.bytes(), wide);
    for (size_t i = 0; i < langs.size(); ++i) {
        // Fills in the address just before the chain is written, while the builder's size is still
        // its start. The field of the second language, for example, is at 7 * 1 + 3 = 10 in the
        // directory's data.
        b.putU32(b.dataAddress(head) + 7 * (U32)i + 3, b.size());
        for (const Block& k : langs[i].blocks)
            b.record(CH2_RECORD_TEXT_RESOURCE, blockData(k));
        // Each language has its own closing link, so a walk through its blocks cannot go on into
        // the next language.
        b.link(vc::kEndOfChain);
    }
    // With the builder the caller can append records to the same image while every address written
    // so far stays valid.
    if (out != nullptr)
        *out = b;
    return b.bytes();
}

class ChartTexts : public ::testing::Test {
public:
    void SetUp() override
    {
        vc::installMemoryReaders();
        vc::clearImages();
        rc = std::make_unique<RESOURCECONTEXT2>();
    }
    void TearDown() override { vc::clearImages(); }

    // The order matters: the directory must be there before a language can be chosen, and the
    // table is loaded for the chosen language. Only the directory's result is checked here; the
    // other two are kept so that a test may expect them to fail.
    void load(const std::vector<U8>& bytes, const char* language, SINT expectLanguages)
    {
        rc->iChartDeviceId = vc::addImage(bytes);
        SINT n = -1;
        ERRORCODE e1 = 0;
        auto run = [&] {
            e1 = ch2_LoadLanguageDirectory(rc->iChartDeviceId, rc.get(), &n);
            setResult = ch2_SetLanguage((const UCHAR*)language, rc.get());
            tableResult = ch2_LoadTextResourceTable(rc.get());
        };
        ASSERT_TRUE(vc::completes(run));
        EXPECT_EQ(e1, CH2_OK);
        EXPECT_EQ(n, expectLanguages);
    }
    // The length goes in as the room in the buffer and comes back as the number of bytes. After a
    // failure *got is empty, whatever the buffer and length hold.
    ERRORCODE text(unsigned id, std::string* got, UINT16 room = 100)
    {
        char buf[300] = {};
        UINT16 length = room;
        ERRORCODE e = 0;
        auto run = [&] { e = ch2_GetResourceText(id, rc.get(), buf, &length); };
        EXPECT_TRUE(vc::completes(run));
        got->assign(buf, e == CH2_OK ? length : 0);
        return e;
    }

    std::unique_ptr<RESOURCECONTEXT2> rc;
    ERRORCODE setResult = 0;
    ERRORCODE tableResult = 0;
};

TEST_F(ChartTexts, LookupsFallbackAndUnicode)
{
    const std::vector<Language> langs = {
        {"en", 0, {{9, 20, {{9, "nine"}, {12, "twelve"}, {20, "twenty"}}}, {30, 40, {{35, "thirty-five"}}}}},
        {"fr", 0, {{9, 20, {{9, "neuf"}, {20, "vingt"}}}, {30, 40, {{31, "trente et un"}}}}},
        {"de", 1, {{9, 9, {{9, std::string("n\0e\0u\0n\0", 8)}}}}},
    };
    load(textChart(langs), "fr", 3);
    EXPECT_EQ(setResult, CH2_OK);
    EXPECT_EQ(tableResult, CH2_OK);
    EXPECT_EQ(rc->sTextResourceTable.iNumOfEntries, 2);
    UCHAR code[2] = {};
    ch2_GetLanguage(code, rc.get());
    EXPECT_EQ(std::string((char*)code, 2), "fr");

    const struct {
        unsigned id;
        ERRORCODE result;
        const char* text;
    } cases[] = {
        {8, CH2_TEXT_ID_TOO_LOW, ""},
        {9, CH2_OK, "neuf"},
        {20, CH2_OK, "vingt"},
        {12, CH2_OK, "twelve"},      // in the range of a French block, but only in English
        {31, CH2_OK, "trente et un"},
        {35, CH2_OK, "thirty-five"}, // between the blocks of French
        {41, CH2_NO_TEXT, ""},       // beyond every block: the scan, then English
        {25, CH2_NO_TEXT, ""},
    };
    // Ids 12 and 35 fall in the range of a French block that has no entry for them, so the first
    // language answers. Id 25 lies in the gap from 21 to 29 in both languages. Id 8 is below the
    // lowest id of all and gets a result of its own.
    for (const auto& k : cases) {
        std::string got;
        EXPECT_EQ(text(k.id, &got), k.result) << k.id;
        EXPECT_EQ(got, k.text) << k.id;
    }
    std::string got;
    // Too little room is not an error: "neuf" is cut to three bytes.
    EXPECT_EQ(text(9, &got, 3), CH2_OK);
    EXPECT_EQ(got, "neu");

    // A language the chart lacks keeps the selection.
    EXPECT_EQ(ch2_SetLanguage((const UCHAR*)"it", rc.get()), CH2_NO_LANGUAGE);
    // French is still selected, at position 1 of the directory counted from 0.
    EXPECT_EQ(rc->usCurrentlySelectedLanguage, 1);

    // Unicode: room 5 copies two characters and reports 5.
    ASSERT_EQ(ch2_SetLanguage((const UCHAR*)"de", rc.get()), CH2_OK);
    ERRORCODE e = 0;
    // The index in the context was built for French, so it must be loaded again after the language
    // changes.
    auto reload = [&] { e = ch2_LoadTextResourceTable(rc.get()); };
    ASSERT_TRUE(vc::completes(reload));
    ASSERT_EQ(e, CH2_OK);
    char buf[8];
    // The filler shows which bytes were written: with room for 5, two characters take 4 bytes and
    // the fifth must still be x.
    memset(buf, 'x', sizeof buf);
    UINT16 length = 5;
    auto unicode = [&] { e = ch2_GetResourceText(9, rc.get(), buf, &length); };
    ASSERT_TRUE(vc::completes(unicode));
    EXPECT_EQ(e, CH2_OK);
    EXPECT_EQ(length, 5);
    EXPECT_EQ(std::string(buf, 5), std::string("n\0e\0x", 5));
    // The English fallback copies 8-bit characters.
    EXPECT_EQ(text(35, &got), CH2_OK);
    EXPECT_EQ(got, "thirty-five");

    // A selection beyond the directory.
    rc->usCurrentlySelectedLanguage = 3;
    auto bad = [&] { e = ch2_LoadTextResourceTable(rc.get()); };
    ASSERT_TRUE(vc::completes(bad));
    EXPECT_EQ(e, CH2_ERR_LANGUAGE_INDEX);
}

TEST_F(ChartTexts, FiveThousandBlocksIndexAndTheRestIsScanned)
{
    for (int blocks : {5000, 5003}) {
        Language en{"en", 0, {}};
        for (int i = 0; i < blocks; ++i) {
            // Block i covers the ids 10 + 2i and 11 + 2i but has a text only for the even one. The
            // highest id, 10015, still fits in 16 bits.
            const U16 id = (U16)(10 + 2 * i);
            en.blocks.push_back({id, (U16)(id + 1), {{id, "t" + std::to_string(id)}}});
        }
        vc::clearImages();
        load(textChart({en}), "en", 1);
        // A full index is reported but stays usable, as the lookups below show.
        EXPECT_EQ(tableResult, blocks > 5000 ? CH2_TEXT_INDEX_FULL : CH2_OK) << blocks;
        EXPECT_EQ(rc->sTextResourceTable.iNumOfEntries, 5000) << blocks;
        // The first, a middle and the last indexed block, then the last block of the chain. With
        // 5003 blocks that is i = 5002, id 10014, which only the scan beyond the index can reach.
        for (int i : {0, 2500, 4999, blocks - 1}) {
            const unsigned id = 10 + 2 * (unsigned)i;
            std::string got;
            EXPECT_EQ(text(id, &got), CH2_OK) << blocks << " " << id;
            EXPECT_EQ(got, "t" + std::to_string(id));
            EXPECT_EQ(text(id + 1, &got), CH2_NO_TEXT) << blocks << " " << id + 1;
        }
    }
}

TEST_F(ChartTexts, DirectoryOfMoreThanTenAndChainsThatTurnBack)
{
    std::vector<Language> langs;
    for (int i = 0; i < 12; ++i)
        langs.push_back({std::string("a") + (char)('a' + i), 0, {{9, 9, {{9, "x"}}}}});
    vc::Builder b;
    // The bytes are not needed here; the call is made for its builder, to which the false record
    // is added.
    std::vector<U8> bytes = textChart(langs, &b);
    // A record in the first chain whose length runs round the address space.
    vc::RecordOptions lie;
    lie.widthCode = 2;
    // Added to a 32-bit address, this length leads 16 bytes back instead of forward. A walk that
    // followed it could go round for ever.
    lie.length = 0xFFFFFFF0u;
    const U32 bad = b.record(CH2_RECORD_TEXT_RESOURCE, blockData({10, 10, {}}), lie);
    b.link(vc::kEndOfChain);
    load(b.bytes(), "aa", 10);
    // Twelve languages are stored, aa to al, and the first ten are kept, so "ak", the eleventh, is
    // not known.
    EXPECT_EQ(rc->sLanguageDirectory.iNumOfLanguages, 10);
    EXPECT_EQ(ch2_SetLanguage((const UCHAR*)"ak", rc.get()), CH2_NO_LANGUAGE);
    // Turns the chain of "aa", the selected and first language, to the false record, so the
    // fallback reads the same chain.
    rc->sLanguageDirectory.sLanglist[0].ulAddressOfTheResourceTable = bad;
    ERRORCODE e = 0;
    auto run = [&] { e = ch2_LoadTextResourceTable(rc.get()); };
    ASSERT_TRUE(vc::completes(run));
    EXPECT_EQ(e, CH2_OK);
    // The false record itself is still indexed; the chain ends there because the next address
    // would not lie ahead.
    EXPECT_EQ(rc->sTextResourceTable.iNumOfEntries, 1);
    std::string got;
    // Id 11 is beyond the index and goes to the scan, while id 10 is in the block's range but has
    // no entry. Both lookups must come to an end.
    EXPECT_EQ(text(11, &got), CH2_NO_TEXT);
    EXPECT_EQ(text(10, &got), CH2_NO_TEXT);
}

TEST(ChartPortServices, WalkOfTheDirectory)
{
    vc::installMemoryReaders();
    vc::clearImages();
    vc::Builder with;
    with.fileHead();
    // Nine bytes of data: two whole addresses and one byte of a third.
    with.record(CH2_RECORD_PORT_DIRECTORY, vc::Fields().u32(0x1234).u32(0x5678).u8(9).bytes());
    with.link(vc::kEndOfChain);
    vc::Builder without;
    without.fileHead();
    without.link(vc::kEndOfChain);
    const SINT a = vc::addImage(with.bytes());
    const SINT b = vc::addImage(without.bytes());
    BLUEPAGESCONTEXT2 bp{};
    UINT32 address = 0;
    std::vector<ERRORCODE> results;
    std::vector<UINT32> addresses;
    // Notes the address after every call, so the value written at the end of the directory is
    // compared too.
    auto step = [&](SINT first) {
        results.push_back(ch2_GetBluePagesAddress(&bp, &address, first));
        addresses.push_back(address);
    };
    ERRORCODE missing = 0;
    BLUEPAGESCONTEXT2 none{};
    auto run = [&] {
        ASSERT_EQ(ch2_LoadBluePagesDirectory(a, &bp), CH2_OK);
        step(1);
        step(0);
        step(0); // a torn last address is not handed out
        step(0);
        // A first step starts over, even after the end was reported.
        step(1);
        missing = ch2_LoadBluePagesDirectory(b, &none);
    };
    ASSERT_TRUE(vc::completes(run));
    EXPECT_EQ(results, (std::vector<ERRORCODE>{CH2_OK, CH2_OK, CH2_PORT_DIRECTORY_END, CH2_PORT_DIRECTORY_END, CH2_OK}));
    EXPECT_EQ(addresses, (std::vector<UINT32>{0x1234, 0x5678, 0xFFFFFFFF, 0xFFFFFFFF, 0x1234}));
    // The end address includes the odd byte; it is the stepping that refuses an incomplete
    // address.
    EXPECT_EQ(bp.ulEndAddress - bp.ulBeginAddress, 9u);
    EXPECT_EQ(missing, CH2_NO_PORT_DIRECTORY);
    // The context was all zero before, so these values were written by the load that failed. They
    // mark it as having no directory, which the next call reports.
    EXPECT_EQ(none.iChartId, -1);
    EXPECT_EQ(none.ulBeginAddress, 0xFFFFFFFFu);
    EXPECT_EQ(none.ulNextAddress, 0xFFFFFFFFu);
    EXPECT_EQ(ch2_GetBluePagesAddress(&none, &address, 1), CH2_NO_PORT_DIRECTORY);
    EXPECT_EQ(address, 0xFFFFFFFFu);
    vc::clearImages();
}

} // namespace
