// Lake-chart card folders for tests and tools/vondrel-lakecard, written
// from the file layouts alone: nothing is shared with the library that
// reads them, so a fault in one is not mirrored in the other. Every number
// is written little-endian at its offset.
//
// A card is written as <card>/Dorrim/: setup.bin, lakelist.txt, the grid
// file, each grid's first tile file, the sub-file indexes, the parameter
// file, the depth-code table and the grid-shift file, each only when the
// description holds it.
#pragma once

#include "kernel/l_types.h"

#include <array>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace vt::lake {

struct Grid {
    S32 id = 0;
    S32 west = 0, south = 0, east = 0, north = 0;
    S32 cellWidth = 0, cellHeight = 0;
    S32 columns = 0, rows = 0;
    double metersPerPixel = 1;
    bool tileA = true; // the grid's first tile file exists
};

struct DepthCodes {
    bool wide = true; // symls2.bin (16-bit depths) or symlst.bin (bytes)
    S16 minsym = 0, maxsym = 0;
    std::vector<std::array<S16, 2>> entries; // written as given, whatever the range says
};

struct GridShiftCell {
    int column = 0, row = 0;
    std::array<double, 13> values{}; // xMin yMin xMax yMax BASX BASY A1 B1 C1 A2 B2 C2, one more
};

struct GridShift {
    int n = 1;             // cells per side and row stride
    int recordLength = 0;  // 0: long enough for the values
    double dx = 1, dy = 1, x0 = 0, y0 = 0;
    std::vector<GridShiftCell> cells;
};

// A shape drawn into the depth tiles, in world metres: a depth band (area
// code of two depths) or a no-depth area filled by the even-odd rule, or a
// contour ring (code of one depth, second depth 0) traced along its edges.
struct DepthShape {
    enum Kind { Band, Contour, NoDepth } kind = Band;
    S16 first = 0, second = 0;
    bool highDefinition = false;       // no-depth: FB 80 00 00, else F0 F0 00 00
    std::vector<S32> grids;            // grid ids drawn on; empty: every grid
    std::vector<std::array<double, 2>> points;
};

struct TileOptions {
    int width = 256, height = 256;
    int blockSize = 64;   // searched entries per index block (each holds one more)
    int leafRecords = 4;  // tile records per leaf run
    int trailer = 0;      // bytes after the head
    U8 blue = 254;        // blue byte of depth codes: 254 standard, 255 high definition
};

// One compressed tile record of a tile file.
struct TileRecord {
    S32 cell = 0;
    std::string data;
};

// Labels, symbols and names: positions in grid metres.
struct DepthLabel {
    char letter = 'A'; // ctext<letter>.bin
    S32 x = 0, y = 0;
    S16 size = 12, angle = 0;
    std::string text; // one record a character ('!' included)
};
struct PointObject {
    S32 x = 0, y = 0;
    S16 value = 0;    // symbol number; negative: a labelled symbol
    S32 id = 0;       // key of its text in text.bin
    S16 extended = 0; // non-zero: the text is in text.bin
    std::string text; // inline, up to 64 characters
};
struct LabelledSymbol {
    S32 gridId = 0; // "<prefix><grid id>S.bin"
    S32 x = 0, y = 0;
    S16 shield = 0;
    std::string text;
};
struct PlaceName {
    S32 x = 0, y = 0;
    S32 population = 0;
    S16 type = 2;      // 1 city, 2 lake
    std::string code;  // two digits (lakes)
    std::string name;  // up to 67 characters
    std::optional<S16> length; // the length field, when not the name's
};

struct Card {
    // setup.bin
    bool setup = true;
    S32 zone = 15;
    S32 depthLayer = 7;
    std::string prefix = "mn";
    char lastSubFile = 'D';
    std::string name = "TESTCARD";
    bool padByte = false;            // one byte after the 24-byte head
    std::optional<S32> hemisphere;   // the word after it
    // The grid file.
    bool gridFile = true;
    std::vector<Grid> grids;
    std::optional<S32> declaredGrids; // a count other than the records written
    std::array<S32, 2> features{0, 0};
    // Sub-file indexes per grid id; the key -2 is the text layer's.
    std::map<int, std::vector<std::array<S32, 4>>> indexes;
    // lakelist.txt: a header line and one line per lake (fields as given,
    // joined with tabs).
    std::optional<std::string> lakeHeader;
    std::vector<std::vector<std::string>> lakes;
    bool finalLineEnd = true;
    std::optional<std::string> parameters; // QuellmarParm.txt
    std::optional<DepthCodes> depthCodes;
    std::optional<GridShift> gridShift; // LLTRAN.txt
    // Depth tiles: with shapes, each grid's A tile file holds the tiles of
    // the cells they reach (a grid without a sub-file index gets one of its
    // bounds); without, the file is a placeholder.
    std::vector<DepthShape> shapes;
    TileOptions tiles;
    // Label files: the grid of their cells (default the first grid).
    std::optional<S32> labelGrid;
    std::vector<DepthLabel> depthLabels;
    std::vector<PointObject> points;          // pnts.bin
    std::vector<LabelledSymbol> labelledSymbols;
    std::vector<PlaceName> names;             // cities.bin, lnames.bin
    std::map<S32, std::string> texts;         // text.bin by object id
    std::optional<std::string> objectNames;   // objlst.txt
    std::vector<int> fontSizes;               // fonts.txt and DejaVu Sans fonts
    std::vector<int> symbols;                 // "<prefix><n>.bmp"
    std::vector<int> shields;                 // "sh<n>a.bmp", "sh<n>b.bmp"
};

// The folder "<card>/Dorrim/" (with the separator) of a card path.
std::string folderOf(const std::string& cardPath);
// The file bytes, each on its own.
std::string setupBytes(const Card& card);
std::string gridFileBytes(const Card& card);
std::string indexBytes(const std::vector<std::array<S32, 4>>& records);
std::string lakeListText(const Card& card);
std::string depthCodeBytes(const DepthCodes& codes);
std::string gridShiftText(const GridShift& shift);
// Depth tiles. The palette: entry 0 land (40 80 40 00), 1 and 2 the
// no-depth codes F0 F0 00 00 and FB 80 00 00, 3 + i the depth code
// minsym + i of the card's depth-code table.
constexpr int kLandIndex = 0, kStandardNoDepthIndex = 1, kHighDefNoDepthIndex = 2, kFirstCodeIndex = 3;
std::string tilePalette(const Card& card);
// The palette index of the code of (first, second); -1 when the table has none.
int codeIndex(const Card& card, S16 first, S16 second);
// The cell's pixels (rows from the south edge), empty when all is land.
std::vector<U8> tilePixels(const Card& card, const Grid& grid, int cell);
// A 54-byte BMP head, the palette and the pixels.
std::string bmpImage(int width, int height, const std::string& palette, const std::vector<U8>& pixels);
std::string byteRunEncode(const std::string& bytes);
std::string lzoCompress(const std::string& bytes);
// A tile file of the records (cell ids ascending): leaf runs, the index
// tree (more levels whenever a block would pass blockSize entries), the
// 24-byte head and the trailer.
std::string tileFileBytes(const TileOptions& options, const std::vector<TileRecord>& records);
// The records of a grid's tiles as the card writer stores them.
std::vector<TileRecord> gridTileRecords(const Card& card, const Grid& grid);

// A cell-indexed file of records grouped by cell id: runs of blocks, the
// index tree and the 20-byte head naming the grid (or, for text.bin, 0).
std::string cellFileBytes(S32 headWord, const std::map<S32, std::string>& cells, int blockSize = 64);
// A font file of the library's layout rendered from DejaVu Sans at `size`
// pixels; empty when FreeType or the font is missing.
std::string fontFileBytes(int size);
// An 8-bit BMP of the palette entries (blue, green, red, 0 each) given.
std::string smallBmp(int width, int height, const std::string& quads, const std::vector<U8>& pixels);

// Writes every file of the card; false with the reason in *error.
bool writeCard(const Card& card, const std::string& cardPath, std::string* error);

// Reads a card description (see tools/vondrel_lakecard.cpp); false with
// the line's fault in *error.
bool parseCard(const std::string& text, Card* card, std::string* error);

} // namespace vt::lake
