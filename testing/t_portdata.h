// Port-services media for tests, benchmarks and tools/vondrel-portdata,
// written from the byte layout alone (nothing shared with the readers).
//
// A medium holds a section directory (8 bytes, a word, the section count,
// then one 32-bit offset a section, counted from the table address) and
// the sections: languages and their texts, graphic modes and their icons,
// service groups and items, the geographic index (by x), the name index
// (by name, letters folded) and the site data. Every value little-endian.
#pragma once

#include "kernel/l_types.h"

#include <set>
#include <string>
#include <vector>

namespace vt::portdata {

constexpr U32 kChartMagic = 0x081273AB;

struct Site {
    std::string name;
    S32 x = 0; // Mercator metres
    S32 y = 0;
    int qualifier = 1;         // 1 port, 2 point of interest, 3 lake, 4 town, 5 tide station, ...
    int mainPort = 0;          // site number (1-based) of its main port, 0 none
    std::vector<U16> items = {}; // service item codes
    S16 iconDx = 0;
    S16 iconDy = 0;
    int rangeExponent = 0;     // 0-31, 0 none
    int kindCode = -1;         // raw kind code (flag bits 5-11) in place of the qualifier's
};

struct ServiceNode {
    U16 icon = 0;
    U16 token = 0;
    U16 parent = 0; // group code, 0 top level
};

struct Language {
    U16 code = 1;
    std::string name = "English";
    std::vector<std::string> tokens = {"Fuel", "Water"};
};

struct Medium {
    std::vector<Site> sites;
    std::vector<Language> languages = {Language{}};
    std::vector<U16> graphicModes = {1};
    std::vector<ServiceNode> groups = {};
    std::vector<ServiceNode> items = {};
    std::set<int> omitTypes = {}; // section types left out of the directory
    bool listEndsAtSectionEnd = false; // no bytes after the last site's service list
};

enum class Form {
    Separate,          // a separate file, the directory at address 0
    SeparateWithHeader, // the same behind a 6-byte length and magic header
    InsideChart,       // a vector chart whose port-services directory names the
                       // table, at kInsideChartTable
    Own,               // the own medium's 58-byte header and presence words
};
constexpr U32 kInsideChartTable = 64;
constexpr U32 kOwnTable = 58;

std::vector<U8> write(const Medium& medium, Form form);

// Kind code (flag bits 5-11) of a qualifier, -1 for none.
int kindCode(int qualifier);

// A site description as text, one site a line:
//   qualifier x y name...  (a line starting with '#' is a comment)
// with an optional "main=N" or "items=A,B" before the name.
bool parse(const std::string& text, Medium* out, std::string* error);

} // namespace vt::portdata
