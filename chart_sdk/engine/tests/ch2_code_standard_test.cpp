// The code tables against the S-57 object catalogue as the gdal-data
// package ships it: every upper-case class and attribute acronym is an S-57
// one, every attribute we store as an enumeration or list is one there, and
// the value names are the catalogue's (ignoring case).
#include "chart_sdk/engine/ch2s57cd.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

const char* const kCatalogue = "/usr/share/gdal/";

// The rows of a CSV file, header first: quoted fields may hold commas, and
// quotes doubled or after a backslash.
std::vector<std::vector<std::string>> readCsv(const std::string& path)
{
    std::vector<std::vector<std::string>> rows;
    std::ifstream in(path, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r')
            line.pop_back();
        std::vector<std::string> row(1);
        bool quoted = false;
        for (size_t i = 0; i < line.size(); ++i) {
            const char c = line[i];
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

bool isUpper(const char* acronym)
{
    return std::isupper((unsigned char)acronym[0]) != 0;
}

std::string lower(std::string s)
{
    std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return (char)std::tolower(c); });
    return s;
}

// Where the catalogue's own value names are misspelt or worded otherwise
// than the chart texts: {attribute acronym, value}.
const std::set<std::pair<std::string, int>> kKnownDifferences = {
    {"BCNSHP", 2}, // the catalogue's file spells "withy" as "whity"
};

class ChartCodeStandard : public ::testing::Test {
public:
    void SetUp() override
    {
        for (const char* f : {"s57objectclasses.csv", "s57attributes.csv", "s57expectedinput.csv"}) {
            if (!std::ifstream(std::string(kCatalogue) + f)) {
                if (getenv("VONDREL_REQUIRE_TOOLS") != nullptr)
                    FAIL() << kCatalogue << f << " is missing (package gdal-data)";
                GTEST_SKIP() << kCatalogue << f << " is missing: install the package gdal-data";
            }
        }
        for (const auto& r : readCsv(std::string(kCatalogue) + "s57objectclasses.csv"))
            if (r.size() > 2)
                classes.insert(r[2]);
        for (const auto& r : readCsv(std::string(kCatalogue) + "s57attributes.csv"))
            if (r.size() > 3)
                attributes[r[2]] = {r[0], r[3]};
        for (const auto& r : readCsv(std::string(kCatalogue) + "s57expectedinput.csv"))
            if (r.size() > 2 && std::isdigit((unsigned char)r[0][0]))
                values[r[0]][std::atoi(r[1].c_str())] = r[2];
    }

    std::set<std::string> classes;
    std::map<std::string, std::pair<std::string, std::string>> attributes; // acronym: code, type
    std::map<std::string, std::map<int, std::string>> values;               // code: value: name
};

TEST_F(ChartCodeStandard, AcronymsAreTheCataloguesAndEnumerationsAreItsToo)
{
    ASSERT_GT(classes.size(), 150u);
    int upper = 0;
    for (int c = 1; c < CH2_CLASS_ROWS; ++c) {
        const char* a = ch2_GetS57CodeTextPointer(c);
        if (strcmp(a, "undef ") == 0 || !isUpper(a))
            continue;
        ++upper;
        EXPECT_TRUE(classes.count(a) == 1) << "class " << c << " " << a;
    }
    EXPECT_EQ(upper, 159);
    for (int code = 1; code < CH2_ATTRIBUTE_ROWS - 1; ++code) {
        const ATTRIBUTEENCODING2& r = sglAttributeEncodingTable[code];
        if (!isUpper(r.acAcronym))
            continue;
        const auto it = attributes.find(r.acAcronym);
        ASSERT_TRUE(it != attributes.end()) << "attribute " << code << " " << r.acAcronym;
        if (r.cStorageType == 'E' || r.cStorageType == 'L') {
            EXPECT_TRUE(it->second.second == "E" || it->second.second == "L") << r.acAcronym;
        }
    }
}

TEST_F(ChartCodeStandard, EnumerationTextsAreTheCataloguesValueNames)
{
    // An attribute's run of texts ends where the next text base begins.
    std::set<int> bases = {2499};
    for (int code = 1; code < CH2_ATTRIBUTE_ROWS - 1; ++code) {
        const ATTRIBUTEENCODING2& r = sglAttributeEncodingTable[code];
        if (r.cStorageType == 'E' || r.cStorageType == 'L')
            bases.insert(r.sDivisorOrTextBase);
    }
    int compared = 0;
    for (int code = 1; code < CH2_ATTRIBUTE_ROWS - 1; ++code) {
        const ATTRIBUTEENCODING2& r = sglAttributeEncodingTable[code];
        if ((r.cStorageType != 'E' && r.cStorageType != 'L') || !isUpper(r.acAcronym))
            continue;
        const int run = *bases.upper_bound(r.sDivisorOrTextBase) - r.sDivisorOrTextBase;
        for (const auto& [v, name] : values[attributes[r.acAcronym].first]) {
            if (v < 1 || v > run || kKnownDifferences.count({r.acAcronym, v}) != 0)
                continue;
            const char* ours = ch2_GetAttributeEnumText(code, (unsigned)v);
            ASSERT_NE(ours, nullptr) << r.acAcronym << " " << v;
            EXPECT_EQ(lower(ours), lower(name)) << r.acAcronym << " " << v;
            ++compared;
        }
    }
    EXPECT_GT(compared, 900);
}

} // namespace
