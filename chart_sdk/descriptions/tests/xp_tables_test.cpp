// The language tables: their sizes and completeness in every language, the
// per-thread language choice, the class texts, the enumeration blocks of
// the attribute encoding table and the English value names against the
// S-57 catalogue as the gdal-data package ships it.
#include "chart_sdk/descriptions/xp_mlang.h"
#include "chart_sdk/descriptions/xp_s57cd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <string>
#include <thread>
#include <vector>

namespace {

// The tests check the language, class and encoding tables by size, by row and through the
// functions that read them. Each LANGUAGE ties a name to its three tables by reference, which
// keeps their array sizes available to std::size. Before each test the fixture selects English for
// the running thread, because the text functions answer in that thread's language. encodedBlocks
// works out from the encoding table which value texts belong to which attribute; its result is
// compared first with the list in kBlocks and then, value by value, with the catalogue files.
struct LANGUAGE {
    const char* name;
    const XP_PHRASE_TABLE& phrases;
    const XP_ATTRIBUTE_TABLE& labels;
    const XP_SYSTEM_TEXT_TABLE& texts;
};

// English is listed too, so its sizes and pointers are checked like the others; its rows are then
// compared with themselves.
const LANGUAGE kLanguages[] = {
    {"English", xp_EnglishTable, xp_EnglishAttributeTable, xp_EnglishSystemTextResourcesTable},
    {"French", xp_FrenchTable, xp_FrenchAttributeTable, xp_FrenchSystemTextResourcesTable},
    {"Spanish", xp_SpanishTable, xp_SpanishAttributeTable, xp_SpanishSystemTextResourcesTable},
    {"German", xp_GermanTable, xp_GermanAttributeTable, xp_GermanSystemTextResourcesTable},
    {"Italian", xp_ItalianTable, xp_ItalianAttributeTable, xp_ItalianSystemTextResourcesTable},
};

class DescriptionTables : public ::testing::Test {
protected:
    // Tests change the language of the thread they run on, so each one starts by selecting English
    // afresh.
    void SetUp() override { xp_Init(XP_ENGLISH, nullptr, nullptr, nullptr, 1); }
};

TEST_F(DescriptionTables, EveryLanguageFillsEveryRowThatEnglishFills)
{
    for (const LANGUAGE& l : kLanguages) {
        SCOPED_TRACE(l.name);
        ASSERT_EQ(std::size(l.phrases), 198u);
        ASSERT_EQ(std::size(l.labels), 228u);
        ASSERT_EQ(std::size(l.texts), 1512u);
        // Every phrase must have text in all the languages. Labels and system texts may be empty,
        // but only where the English row is empty as well. The messages print i + 1 because rows
        // are numbered from 1.
        for (size_t i = 0; i < std::size(l.phrases); ++i) {
            // A null row has to stop the test here, since the next checks read its first
            // character.
            ASSERT_NE(l.phrases[i], nullptr);
            EXPECT_NE(xp_EnglishTable[i][0], 0) << "English phrase " << i + 1;
            EXPECT_NE(l.phrases[i][0], 0) << "phrase " << i + 1;
        }
        for (size_t i = 0; i < std::size(l.labels); ++i) {
            ASSERT_NE(l.labels[i], nullptr);
            if (xp_EnglishAttributeTable[i][0] != 0) {
                EXPECT_NE(l.labels[i][0], 0) << "label " << i + 1;
            }
        }
        for (size_t i = 0; i < std::size(l.texts); ++i) {
            ASSERT_NE(l.texts[i], nullptr);
            if (xp_EnglishSystemTextResourcesTable[i][0] != 0) {
                EXPECT_NE(l.texts[i][0], 0) << "system text " << i + 1;
            }
        }
    }
    // Every key leads to a row of the table.
    for (int k = 0; k < XP_SYSTEM_TEXT_KEYS; ++k)
        EXPECT_TRUE(xp_SystemTextResourcesLL[k] >= 1 && xp_SystemTextResourcesLL[k] <= XP_SYSTEM_TEXT_ROWS) << k;
}

TEST_F(DescriptionTables, RowsReadByNumberHoldTheirTexts)
{
    // Row 1376 lies inside the table and is empty, whereas 0 and 1513 lie just outside its 1512
    // rows. The function answers all three with an empty string and not with null.
    struct {
        int row;
        const char* text;
    } const rows[] = {{1, "ERROR TEXT (ENGLISH)"}, {2, "Data not available"}, {3, "Unknown"}, {1375, "Unknown code"},
                      {1376, ""}, {1377, "ILLEGAL"}, {1408, "Rocks"}, {1511, "Port Service Guide"},
                      {1512, "Panoramic Photo"}, {0, ""}, {1513, ""}};
    for (const auto& r : rows)
        EXPECT_STREQ(xp_GetLangSystemTextResourcesString(r.row), r.text) << r.row;
    struct {
        int code;
        const char* label;
    } const labels[] = {{0, ""}, {72, "Colour"}, {109, "Object name"}, {143, "Value of sounding"},
                        {146, "Vertical clearance"}, {92, "Horizontal clearance"}, {228, ""}, {255, ""}};
    for (const auto& l : labels)
        EXPECT_STREQ(xp_GetExtendS57AttributeEncodingText((UCHAR)l.code), l.label) << l.code;
    EXPECT_STREQ(xp_GetLangString(1), ".");
    EXPECT_STREQ(xp_GetLangString(198), "Vertical Soundings");
    EXPECT_STREQ(xp_GetLangString(199), "");
    // Colour phrases are found by adding the colour's value to a base: 15 + 3 is row 18, "red".
    // The second run starts after row 80 and its thirteenth colour is row 93; row 94 already holds
    // "flashing".
    EXPECT_STREQ(xp_GetLangString(15 + 3), "red");
    EXPECT_STREQ(xp_GetLangString(80 + 13), "pink");
    EXPECT_STREQ(xp_GetLangString(94), "flashing");
}

TEST_F(DescriptionTables, ALanguageNumberOutsideOneToFourSelectsEnglish)
{
    struct {
        S32 language;
        const char* light;
    } const cases[] = {{0, "light"}, {1, "feu"}, {2, "luz"}, {3, "Feuer"}, {4, "luce"}, {7, "light"}, {-1, "light"}};
    for (const auto& c : cases) {
        // French is set first so that English has to be selected anew. Without it, a call that
        // ignored 7 or -1 would leave the English of the case before and still pass.
        xp_SetLanguage(XP_FRENCH);
        xp_SetLanguage(c.language);
        EXPECT_STREQ(xp_GetLangString(3), c.light) << c.language;
    }
}

TEST_F(DescriptionTables, EachThreadKeepsItsOwnLanguage)
{
    std::string french, frenchAfter;
    // The texts are copied into strings inside the thread, because the tables it reads depend on
    // its own language. They may be compared only after join, which ends the thread's writes.
    std::thread other([&] {
        xp_Init(XP_FRENCH, nullptr, nullptr, nullptr, 1);
        french = xp_GetLangString(3);
        frenchAfter = xp_GetLangSystemTextResourcesString(1);
    });
    other.join();
    EXPECT_EQ(french, "feu");
    // The literal is split because a hex escape takes in every hex digit that follows: unsplit,
    // the A of "AIS" would become part of it. The byte C7 is the C with cedilla in Latin-1.
    EXPECT_EQ(frenchAfter, "TEXTE D'ERREUR (FRAN\xC7" "AIS)");
    EXPECT_STREQ(xp_GetLangString(3), "light"); // this thread still English
}

TEST_F(DescriptionTables, ClassTextsAndTheUnknownCode)
{
    // Codes in the gaps, such as 160 and 199, and codes past 215 give the unknown text, while 0
    // has a text of its own. The text of 213 ends with a space, which the comparison includes.
    struct {
        int code;
        const char* text;
    } const cases[] = {{0, "Invalid feature"}, {1, "Anchorage area"}, {71, "Light"}, {154, "Underwater/awash rock"},
                       {213, "Point of Interest - Wreck "}, {214, "Port Service Guide"}, {215, "Panoramic Photo"},
                       {216, "Unknown code"}, {160, "Unknown code"}, {199, "Unknown code"}, {217, "Unknown code"},
                       {-1, "Unknown code"}};
    for (const auto& c : cases)
        EXPECT_STREQ(xp_ch2_GetS57CodeTextShortDescription(c.code), c.text) << c.code;
    // The range goes one step beyond a byte's values at both ends, and the answer is an empty
    // string throughout, never null.
    for (int code = -1; code <= 256; ++code)
        EXPECT_STREQ(xp_ch2_GetS57CodeTextDetailedDescription(code), "") << code;
}

// The first key and number of values of each enumerated attribute.
const char* const kBlocks =
    "BCNSHP 3/7 BOYSHP 10/8 BUISHP 18/9 CAT_TS 27/3 CATTSS 30/2 CATACH 32/9 CATAIR 41/8 CATBRG 49/12 CATBUA 61/6 "
    "CATCAM 67/4 CATCAN 71/3 CATCBL 74/6 CATCHP 80/1 CATCOA 81/10 CATCON 91/2 CATCOV 93/2 CATCRN 95/5 CATCTR 100/7 "
    "CATDAM 107/3 CATDIS 110/4 CATDOC 114/2 CATDPG 116/6 CATFIF 122/4 CATFNC 126/4 CATFOG 130/10 CATFOR 140/5 "
    "CATFRY 145/3 CATGAT 148/5 CATHAF 153/11 CATHLK 164/5 CATICE 169/8 CATINB 177/2 CATLAM 179/4 CATLIT 183/20 "
    "CATLMK 203/20 CATLND 223/19 CATMFA 242/4 CATMOR 246/7 CATMPA 253/6 CATNAV 259/3 CATOBS 262/9 CATOFP 271/10 "
    "CATOLB 281/2 CATPIL 283/3 CATPIP 286/6 CATPLE 292/4 CATPRA 296/9 CATPYL 305/5 CATQUA 310/6 CATRAS 316/2 "
    "CATREA 318/25 CATROS 343/14 CATRSC 357/6 CATRTB 363/3 CATRUN 366/2 CATSCF 368/31 CATSEA 399/53 CATSIL 452/4 "
    "CATSIT 456/9 CATSIW 465/14 CATSLC 479/16 CATSLO 495/7 CATSPM 502/52 CATTRK 554/2 CATVEG 556/22 CATWAT 578/5 "
    "CATWED 583/4 CATWRK 587/5 CATZOC 592/6 COLOUR 598/13 COLPAT 611/6 CONDTN 617/5 CONRAD 622/3 CONVIS 625/2 "
    "DUNITS 627/4 EXCLIT 631/4 EXPSOU 635/3 FUNCTN 638/42 HORDAT 680/131 HUNITS 811/2 JRSDTN 813/3 LITCHR 816/29 "
    "LITVIS 845/8 MARSYS 853/10 NATCON 863/9 NATQUA 872/10 NATSUR 882/18 PRODCT 900/22 PUNITS 922/4 QUASOU 926/11 "
    "RESTRN 937/15 SIGGEN 952/4 STATUS 956/18 TECSOU 974/14 TOPSHP 988/33 TRAFIC 1021/4 VERDAT 1025/29 WATLEV 1054/6 "
    "admtyp 1060/13 catbld 1073/60 catman 1133/5 catroa 1138/10 catrwy 1148/3 catstt 1151/9 cattrn 1160/9 "
    "cldend 1169/5 cldstr 1174/5 fertyp 1179/2 frclas 1181/10 istoll 1191/2 lfttpe 1193/6 negrst 1199/5 netcls 1204/4 "
    "posrst 1208/5 rdunit 1213/3 rghtpe 1216/6 spcrst 1222/2 wayfrm 1224/15 navpur 1239/4 subcat 1243/1 "
    "catser 1244/54 catsub 1298/27 cloday 1325/7";

// The run of value texts of one attribute: the first key and the number of keys. The code is also
// the attribute's row in the encoding table; blocks read from kBlocks have 0 there, as that list
// gives no codes.
struct BLOCK {
    int code;
    int first;
    int count;
};

// The table holds no counts, so each is taken as the distance to the next block's first key.
// BCNSHP starts at 3 and BOYSHP at 10, which gives BCNSHP 7 values.
std::map<std::string, BLOCK> encodedBlocks()
{
    std::map<std::string, BLOCK> out;
    std::vector<std::pair<int, std::string>> firsts;
    for (int r = 0; r < XP_ATTRIBUTE_CODES; ++r) {
        const UCHAR* p = xp_sglAttributeEncodingTable[r];
        // Only rows marked as an enumeration or a list have value texts; the others would put
        // false starts between the blocks.
        if (p[10] != 'E' && p[10] != 'L')
            continue;
        // An acronym may fill all 8 bytes and then has no ending zero, so its length is bounded.
        const std::string acronym((const char*)p, strnlen((const char*)p, 8));
        // Two-byte numbers are stored low byte first: 1325 is 45 followed by 5, as 45 + 5 * 256.
        const int first = p[14] | (p[15] << 8);
        out[acronym] = {p[8] | (p[9] << 8), first, 0};
        firsts.push_back({first, acronym});
    }
    // Rows stand in code order, which need not be key order, and the distances are right only
    // between neighbouring keys. If two attributes shared a first key, one would end up with a
    // count of 0.
    std::sort(firsts.begin(), firsts.end());
    for (size_t i = 0; i < firsts.size(); ++i)
        out[firsts[i].second].count = (i + 1 < firsts.size() ? firsts[i + 1].first : 1332) - firsts[i].first;
    return out;
}

TEST_F(DescriptionTables, EachEnumeratedAttributeHasItsBlockOfValueTexts)
{
    std::map<std::string, BLOCK> encoded = encodedBlocks();
    std::map<std::string, BLOCK> expected;
    char acronym[8];
    int first = 0, count = 0, used = 0;
    // %n stores how many characters were read and is not counted in the result, hence the 3. The
    // pointer moves on by that number, and the loop ends at the end of the text. The width 7
    // leaves room in acronym for the zero.
    for (const char* p = kBlocks; sscanf(p, "%7s %d/%d%n", acronym, &first, &count, &used) == 3; p += used)
        expected[acronym] = {0, first, count};
    ASSERT_EQ(expected.size(), 123u);
    EXPECT_EQ(encoded.size(), expected.size());
    for (const auto& [name, b] : expected) {
        SCOPED_TRACE(name);
        // This must come before encoded[name], which would otherwise insert an empty block for a
        // missing attribute.
        ASSERT_EQ(encoded.count(name), 1u);
        EXPECT_EQ(encoded[name].first, b.first);
        EXPECT_EQ(encoded[name].count, b.count);
        // The row of an attribute is its code, and its code the engine's.
        const UCHAR* row = xp_sglAttributeEncodingTable[encoded[name].code];
        EXPECT_EQ(std::string((const char*)row, strnlen((const char*)row, 8)), name);
    }
    // Rows past the last attribute are zero, row 227 has its code only.
    EXPECT_EQ(xp_sglAttributeEncodingTable[227][8], 227);
    EXPECT_EQ(xp_sglAttributeEncodingTable[227][0], 0);
    for (int r = 228; r < XP_ATTRIBUTE_CODES; ++r)
        for (int b = 0; b < XP_ENCODING_ROW_BYTES; ++b)
            ASSERT_EQ(xp_sglAttributeEncodingTable[r][b], 0) << r;
}

TEST_F(DescriptionTables, ValueTextsByAttributeAndValue)
{
    // Null means there is no text to look for: the value 0, an attribute without enumeration, or a
    // code that has no attribute. An empty string is a value inside the block without a meaning,
    // and "Unknown" also answers a value past the block. MARSYS starts at key 853 with 10 values,
    // so value 11 would lead to key 853 + 11 - 1 = 863, the first of NATCON.
    struct {
        UINT16 code;
        UCHAR value;
        const char* text; // null: no text
    } const cases[] = {
        {1, 1, "Stake, pole, perch, post"},
        {1, 2, "Withy"},
        {1, 7, "Buoyant beacon"},
        {72, 3, "Red"},
        {151, 3, "Always under water/submerged"},
        {151, 254, "Data not available"},
        {151, 255, "Unknown"},
        {151, 0, nullptr},
        {103, 3, ""},         // a value the standard gives no meaning
        {103, 11, "Unknown"}, // past the block: never the next attribute's texts
        {1, 8, "Unknown"},
        {204, 1, "Ship building & repairing"},
        {207, 1, "Monday"},
        {109, 1, nullptr}, // OBJNAM is no enumeration
        {400, 1, nullptr},
    };
    for (const auto& c : cases) {
        const char* t = xp_ch2_GetAttributeEnumText(c.code, c.value);
        if (c.text == nullptr) {
            EXPECT_EQ(t, nullptr) << c.code << " " << (int)c.value;
        } else {
            EXPECT_STREQ(t, c.text) << c.code << " " << (int)c.value;
        }
    }
}

// The rows of a CSV file, header first: quoted fields may hold commas, and
// quotes doubled or after a backslash.
std::vector<std::vector<std::string>> readCsv(const std::string& path)
{
    // Each line is one row, so a quoted field cannot run over a line break. A file that does not
    // open gives no rows.
    std::vector<std::vector<std::string>> rows;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        // getline removes only the line feed, so a file with CR LF endings would leave the CR in
        // the last field.
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::vector<std::string> row(1);
        bool quoted = false;
        for (size_t i = 0; i < line.size(); ++i) {
            const char c = line[i];
            // This test has to come before the plain quote, or a doubled quote would close the
            // field. For "a ""b"", c" it gives the single field a "b", c. An empty quoted field
            // still closes, because no further quote follows its second one.
            if ((c == '"' || c == '\\') && quoted && i + 1 < line.size() && line[i + 1] == '"') {
                row.back() += '"';
                ++i;
            } else if (c == '"') {
                quoted = !quoted;
            } else if (c == ',' && !quoted) {
                row.emplace_back();
            } else {
                row.back() += c;
            }
        }
        rows.push_back(row);
    }
    return rows;
}

std::string lower(std::string s)
{
    // The parameter is unsigned because std::tolower is undefined for negative values, which
    // accented characters have where char is signed.
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return (char)std::tolower(c); });
    return s;
}

TEST_F(DescriptionTables, EnglishValueNamesAreTheCataloguesInValueOrder)
{
    const std::string dir = "/usr/share/gdal/";
    for (const char* f : {"s57attributes.csv", "s57expectedinput.csv"}) {
        if (!std::ifstream(dir + f)) {
            // With the variable set, a missing file fails the test, so a machine that is meant to
            // have the catalogue cannot skip it unnoticed.
            if (getenv("VONDREL_REQUIRE_TOOLS") != nullptr)
                FAIL() << dir << f << " is missing (package gdal-data)";
            GTEST_SKIP() << dir << f << " is missing: install the package gdal-data";
        }
    }
    std::map<std::string, std::string> codeOf; // acronym: catalogue code
    for (const auto& r : readCsv(dir + "s57attributes.csv"))
        if (r.size() > 2)
            codeOf[r[2]] = r[0];
    std::map<std::string, std::map<int, std::string>> names; // catalogue code: value: name
    // The header row is left out because its first field does not start with a digit. An empty
    // first field is left out too, as its first character reads as zero.
    for (const auto& r : readCsv(dir + "s57expectedinput.csv"))
        if (r.size() > 2 && std::isdigit((unsigned char)r[0][0]))
            names[r[0]][std::atoi(r[1].c_str())] = r[2];
    int compared = 0;
    for (const auto& [acronym, b] : encodedBlocks()) {
        // Only the attributes with capital acronyms are looked up in the catalogue.
        if (!std::isupper((unsigned char)acronym[0]))
            continue;
        ASSERT_EQ(codeOf.count(acronym), 1u) << acronym;
        const auto& values = names[codeOf[acronym]];
        // The largest block, HORDAT, has 131 values, so v fits into a byte and stays below 254 and
        // 255, which have texts of their own.
        for (int v = 1; v <= b.count; ++v) {
            const char* ours = xp_ch2_GetAttributeEnumText((UINT16)b.code, (UCHAR)v);
            ASSERT_NE(ours, nullptr) << acronym << " " << v;
            const auto it = values.find(v);
            // A number the catalogue skips must still have a row, and that row must be empty, so
            // that the later values keep their keys.
            if (it == values.end()) {
                EXPECT_STREQ(ours, "") << acronym << " " << v;
                continue;
            }
            if (acronym == "BCNSHP" && v == 2) // the catalogue file misspells "withy"
                continue;
            EXPECT_EQ(lower(ours), lower(it->second)) << acronym << " " << v;
            ++compared;
        }
    }
    // Values without a catalogue name are not counted, so the test cannot pass on empty rows
    // alone.
    EXPECT_GT(compared, 900);
}

} // namespace
