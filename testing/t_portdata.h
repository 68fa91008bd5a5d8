// Port-services media for tests, benchmarks and tools/vondrel-portdata,
// written from the byte layout alone (nothing shared with the readers).
//
// A medium holds a section directory (8 bytes, a word, the section count,
// then one 32-bit offset a section, counted from the table address) and
// the sections: languages and their texts, graphic modes and their icons,
// service groups and items, the geographic index (by x), the name index
// (by name, letters folded) and the site data; and, when asked for, the
// item-to-table, common data, item data sections, external file names,
// photo blocks, field descriptions and other-data sections. Every value
// little-endian.
#pragma once

#include "kernel/l_types.h"

#include <set>
#include <string>
#include <utility>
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
    // Service entries with data, listed after items: item code and the
    // item data offset as stored (see the *Offset helpers below).
    std::vector<std::pair<U16, U32>> data = {};
};

// Item data offsets of the k-th (1-based) record of a section whose
// records are of the given size.
constexpr U32 recordOffset(U32 recordSize, U32 k) { return 12 + recordSize * (k - 1); }
constexpr U32 entryOffset(U32 k) { return recordOffset(6, k); }       // item data entry
constexpr U32 fileOffset(U32 k) { return recordOffset(4, k); }        // external file name
constexpr U32 photoBlockOffset(U32 k) { return recordOffset(4, k); }  // photo block
constexpr U32 valueRangeOffset(U32 k) { return recordOffset(8, k); }  // other-data value range

struct Datum {
    U16 format = 0;
    std::vector<U8> bytes = {};
    U16 refItem = 0;
    U32 refOffset = 0;
};

// An item data section (tide or current stations, ...) and its record of
// the item-to-table.
struct DataSection {
    U16 type = 13;
    U16 item = 1;
    std::vector<Datum> entries = {};
};

struct Photo {
    U16 fileRecord = 1; // 1-based record of the external file names
    U32 uniqueId = 0;
};
struct PhotoGroup {
    U16 code = 215; // object code in the low byte
    std::vector<Photo> photos = {};
};

// One attribute of an other-data descriptor.
struct Field {
    U8 type = 1;
    U8 kind = 0;
    U16 nameToken = 1;
    std::vector<U16> texts = {}; // type 0: the enumeration's tokens
    int n = -1;                  // the stored n when not texts.size()
};

// An other-data section: its descriptor and the value bytes of each site
// that has data in it.
struct OtherSection {
    U16 type = 256;
    U16 item = 1;
    std::vector<Field> fields = {};
    std::vector<std::vector<U8>> values = {}; // value range k: valueRangeOffset(k)
};

struct Icon {
    U16 id = 1;
    std::vector<U8> data = {};
};

struct CommonDatum {
    U16 id = 0;
    std::vector<U8> bytes = {};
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
    std::vector<std::vector<Icon>> icons = {}; // per graphic mode; empty: one icon of id 1
    std::vector<DataSection> dataSections = {};
    U16 fileItem = 0;                          // item of the external file names, 0 none
    std::vector<std::string> externalFiles = {};
    U16 photoItem = 0;                         // item of the photos, 0 none
    std::vector<std::vector<PhotoGroup>> photoBlocks = {};
    std::vector<OtherSection> otherSections = {};
    std::vector<CommonDatum> common = {};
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

// What sites offer and carry, as text, one directive a line ('#' starts a
// comment; codes count from 1 in the order of their lines):
//   language CODE NAME          a second text language (before the tokens)
//   token TEXT [| TEXT2]        the next token: its English text and its
//                               text in the second language
//   group PARENT TOKEN ICON     the next service group (PARENT 0: top level)
//   item PARENT TOKEN ICON      the next service item
//   icon MODE ID HEX...         an icon of graphic mode 1 or 2
//   data TYPE ITEM FORMAT [ref=NUMBER:OFFSET] VALUE...
//                               an entry of the item data section TYPE
//                               (tide stations 13, current stations 14)
//                               referring to the entry of section NUMBER
//                               at OFFSET (a number or eN); each VALUE
//                               hex bytes, or f:X an IEEE single, w:N a
//                               16-bit word, b:N a byte, z:N N zero bytes
//   common ID HEX...            common data
//   files ITEM                  the item of the external file names
//   file NAME                   the next external file name
//   photos ITEM                 the item of the photos
//   photo BLOCK CODE FILE UID   a photo of block BLOCK in a group of CODE
//   other TYPE ITEM             starts an other-data section (TYPE >= 256)
//   field TYPE KIND TOKEN [TEXT-TOKEN...]  an attribute of its descriptor
//   range                       starts the next value range of the section
//   str TEXT                    a counted string value in the range
//   bytes HEX...                value bytes in the range
//   serve SITE ITEM OFFSET      site SITE lists ITEM with that item data
//                               offset: a number, or eN / fN / pN / vN for
//                               record N of a data entry, external file,
//                               photo block or value range
// Sites are those of the medium already (site codes from 1).
bool parseServices(const std::string& text, Medium* out, std::string* error);

} // namespace vt::portdata
